-- DAST rows of the demonstration installation: targets, agents and workers,
-- scanning profiles and recurring scans, settings, uploads and the copied
-- tables, for Example Labs and a few for Other Works. Target 5d6e..01 is the
-- target whose storage folder scripts/demo.sh creates. Target secrets are
-- encrypted as the scanner stores them:
--   printf %s SECRET | openssl enc -aes-256-cbc -md md5 -salt -pass pass:PASSWORD -base64 -A
-- with PASSWORD the SHA-256 hex of "demo-target-salt" followed by the target id.

BEGIN;

INSERT INTO public.ui_settings (user_id, name, value) VALUES
    ('10000000-0000-4000-8000-000000000001', 'theme', '"dark"'),
    ('10000000-0000-4000-8000-000000000001', 'dashboard', '{"widgets": ["vulns", "scans"]}'),
    ('10000000-0000-4000-8000-000000000002', 'theme', '"light"');

INSERT INTO public.agents (agent_id, owner_id, token, status, auth, tags, name, description, data, created, last_seen)
VALUES
    ('5d100000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '5d110000-0000-4000-8000-000000000001', 'online', 'token', '{dmz,"eu west"}', 'DMZ agent',
     'Scans the shop from inside the DMZ', '{"version": "24.3"}', '2024-01-10 09:00:00+00', '2024-05-30 12:00:00+00'),
    ('5d100000-0000-4000-8000-000000000002', '20000000-0000-4000-8000-000000000001',
     '5d110000-0000-4000-8000-000000000002', 'offline', NULL, NULL, 'Other agent', NULL, NULL, NULL, NULL);
INSERT INTO public.workers (worker_id, description, created) VALUES
    ('5d200000-0000-4000-8000-000000000001', 'Main scanning worker', '2023-03-01 09:00:00+00');

INSERT INTO public.targets (target_id, owner_id, creator_id, address, description, criticality, created, modified,
    last_scan_date, last_scan_id, deleted_at, manual_intervention, verification, type, ca, agents, default_overrides)
VALUES
    ('5d6e0000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'shop.example.test', 'Web shop', 30, '2023-03-02 10:00:00+00',
     '2024-04-01 10:00:00+00', '2024-05-01 02:00:00+00', '5d900000-0000-4000-8000-000000000001', NULL, false,
     'admin', NULL, 'shop.example.test', '{5d100000-0000-4000-8000-000000000001}', '{"scan_speed": "moderate"}'),
    ('5d6e0000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', 'https://api.example.test', 'Public API', 20, '2023-06-01 10:00:00+00',
     NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    ('5d6e0000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001', NULL,
     'https://retired.example.test', 'Retired site', 10, NULL, NULL, NULL, NULL, '2024-01-01 00:00:00+00',
     NULL, NULL, NULL, NULL, NULL, NULL),
    ('5d6e0000-0000-4000-8000-000000000004', '10000000-0000-4000-8000-000000000001', NULL,
     '192.0.2.0/24', 'Office network', 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'network', NULL, NULL, NULL),
    ('5d6e0000-0000-4000-8000-000000000005', '20000000-0000-4000-8000-000000000001', NULL,
     'https://other.example.test', NULL, 10, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO public.target_to_web_assets (target_id, web_asset_id) VALUES
    ('5d6e0000-0000-4000-8000-000000000002', '5d300000-0000-4000-8000-000000000001');
INSERT INTO public.targets_allowed (target_id, allowed_target_id) VALUES
    ('5d6e0000-0000-4000-8000-000000000001', '5d6e0000-0000-4000-8000-000000000002'),
    ('5d6e0000-0000-4000-8000-000000000001', '5d6e0000-0000-4000-8000-000000000003');

INSERT INTO public.config_overrides (config_override_id, owner_id, creator_id, name, description, data, created,
    modified, deleted_at) VALUES
    ('5d400000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'Gentle', 'Fewer requests', '{"max_requests_per_second": 5}',
     '2024-02-01 00:00:00+00', NULL, NULL),
    ('5d400000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001', NULL, 'Old', NULL, NULL, NULL,
     NULL, '2024-03-01 00:00:00+00');
INSERT INTO public.excluded_hours (excluded_hours_id, owner_id, name, time_offset, exclusion_matrix, created) VALUES
    ('5d500000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001', 'Office hours', 60,
     '{f,t,t,t,f}', '2024-02-02 00:00:00+00');
INSERT INTO public.wafs (waf_id, owner_id, creator_id, name, "wafType", "order", config, created, deleted_at) VALUES
    ('5d600000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', 'Edge firewall', 'cloud', 1, '{"region": "eu"}',
     '2024-02-03 00:00:00+00', NULL);
INSERT INTO public.agent_tokens (token_id, owner_id, creator_id, token, description, tags, created, expires,
    deleted_at) VALUES
    ('5d700000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'demo-agent-registration', 'DMZ agents', '{dmz}',
     '2024-01-09 00:00:00+00', '2025-01-09 00:00:00+00', NULL);

INSERT INTO public.scanning_profiles (profile_id, name, description, sort_order, jobs, owner_id, creator_id,
    deleted_at) VALUES
    ('11111111-1111-1111-1111-111111111112', 'Full Scan', 'Built in', 1, '{"checks": ["all"]}', NULL, NULL, NULL),
    ('5d800000-0000-4000-8000-000000000001', 'Shop checks', 'Only what the shop needs', 10,
     '{"checks": ["xss", "sqli"]}', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', NULL);
INSERT INTO public.scans (scan_id, owner_id, target_id, profile_id, creator_id, created, schedule_start_date,
    recurrence, schedule_disabled, next_run, history_limit, extra, continuous, archived) VALUES
    ('5d900000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '5d6e0000-0000-4000-8000-000000000001', '5d800000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '2023-03-02 11:00:00+00', '2023-03-03 02:00:00+00',
     'DTSTART:20230303T020000Z RRULE:FREQ=WEEKLY', false, '2024-06-07 02:00:00+00', 10, '{"source": "ui"}',
     false, false),
    ('5d900000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     '5d6e0000-0000-4000-8000-000000000002', '11111111-1111-1111-1111-111111111112',
     '10000000-0000-4000-8000-000000000002', '2023-06-01 11:00:00+00', NULL, 'RRULE:FREQ=DAILY', true, NULL,
     NULL, NULL, NULL, NULL),
    ('5d900000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     '5d6e0000-0000-4000-8000-000000000002', '11111111-1111-1111-1111-111111111112',
     '10000000-0000-4000-8000-000000000002', '2024-01-01 00:00:00+00', NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL);

INSERT INTO public.system_config_mu (user_id, name, value) VALUES
    ('10000000-0000-4000-8000-000000000001', 'allowed_domains', '["example.test", "shop.example.test"]'),
    ('10000000-0000-4000-8000-000000000001', 'excluded_hours_id', '"5d500000-0000-4000-8000-000000000001"'),
    ('10000000-0000-4000-8000-000000000001', 'mail_server', '{"host": "mail.example.test"}');

INSERT INTO public.target_configuration (target_id, name, value) VALUES
    ('5d6e0000-0000-4000-8000-000000000001', 'login',
     '{"kind": "form", "credentials": {"username": "demo-shopper", "password": "U2FsdGVkX198pORR7AAnGupc8qBt6XYFBLN16lxIZzMVwik8TrFJiOF6kSTDZZ2V"}}'),
    ('5d6e0000-0000-4000-8000-000000000001', 'otp',
     '{"type": "totp", "secret_key": "U2FsdGVkX19gvZHo7eVBvat+md2yRX9MRjMe2PIv8uzQ2JGbZ4gAYPNHaW1Z+JHR"}'),
    ('5d6e0000-0000-4000-8000-000000000001', 'sensor_secret', '"-----"'),
    ('5d6e0000-0000-4000-8000-000000000001', 'case_sensitive', '"auto"'),
    ('5d6e0000-0000-4000-8000-000000000001', 'import_apispec_urls',
     '["https://specs.example.test/shop/openapi.yaml", "https://scanner.example.test:3443/api/inventory/links/5da00000-0000-4000-8000-000000000001/spec"]'),
    ('5d6e0000-0000-4000-8000-000000000002', 'proxy',
     '{"host": "proxy.example.test", "port": 3128, "password": "U2FsdGVkX18VynXmkZacngw4CuJ2bWQHKHwEREPEXRA="}'),
    ('5d6e0000-0000-4000-8000-000000000002', 'user_agent', '"Example Labs scanner"'),
    ('5d6e0000-0000-4000-8000-000000000002', 'import_apispec_urls', '[]');

INSERT INTO public.uploads (upload_id, owner_id, creator_id, unique_id, expires, created, size, name, resource_id,
    deleted_at, status, current_size, actions, data, upload_type) VALUES
    ('5db00000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '5db10000-0000-4000-8000-000000000001', NULL,
     '2024-03-01 10:00:00+00', 5120, 'shop-openapi.yaml', '5d6e0000-0000-4000-8000-000000000001', NULL, true, 5120,
     '{"import_spec": true}', '{"content_type": "application/yaml"}', 'spec'),
    ('5db00000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', NULL, NULL, '2024-03-02 10:00:00+00', 512, 'login-sequence.lsr',
     '5d6e0000-0000-4000-8000-000000000001', NULL, true, 512, NULL, NULL, NULL);

COMMIT;
