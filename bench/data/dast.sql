-- DAST rows of the benchmark organisation (psql variables rows and org):
-- :rows targets, each with one target setting of several hundred bytes whose
-- password is encrypted per target as the scanner stores it (OpenSSL's salted
-- AES-256-CBC with MD5 key derivation, base64), :rows / 10 recurring scans,
-- :rows / 100 uploads, and a few users, agents, workers, profiles and rows of
-- the copied tables. Every 50th target is a network target and every 100th is
-- deleted. The target passwords use the target secret salt :target_salt
-- ("bench" unless given), which must be the installation's.
\if :{?target_salt}
\else
\set target_salt bench
\endif

CREATE EXTENSION IF NOT EXISTS pgcrypto;

INSERT INTO public.users (user_id, owner_id, email, notifications, created)
    SELECT ('d5000000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, :'org', 'User.' || g || '@Example.test',
           jsonb_build_object('scan_done', g % 2 = 0), now()
    FROM generate_series(1, 20) g;
INSERT INTO public.ui_settings (user_id, name, value)
    SELECT ('d5000000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, s,
           jsonb_build_object('value', s || '-' || g)
    FROM generate_series(1, 20) g, unnest(ARRAY['theme', 'dashboard', 'page_size']) s;

INSERT INTO public.agents (agent_id, owner_id, token, status, auth, tags, name, description, data, created, last_seen)
    SELECT gen_random_uuid(), :'org', gen_random_uuid(), 'online', 'token', ARRAY['zone-' || g], 'Agent ' || g,
           'Benchmark agent', jsonb_build_object('version', '24.' || g), now(), now()
    FROM generate_series(1, 10) g;
INSERT INTO public.workers (worker_id, description, created)
    SELECT gen_random_uuid(), 'Worker ' || g, now() FROM generate_series(1, 3) g;

INSERT INTO public.targets (target_id, owner_id, creator_id, address, description, criticality, created, modified,
    deleted_at, manual_intervention, verification, type, ca, agents, default_overrides)
    SELECT ('d5100000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, :'org', :'org',
           CASE WHEN g % 2 = 0 THEN 'https://' ELSE '' END || 'target-' || g || '.example.test',
           'Benchmark target ' || g, 10 * (g % 4), timestamptz '2023-01-01 00:00:00+00' + g * interval '1 second',
           now(), CASE WHEN g % 100 = 0 THEN now() END, false, 'admin',
           CASE WHEN g % 50 = 0 THEN 'network' END, 'target-' || g || '.example.test', NULL,
           jsonb_build_object('scan_speed', 'moderate', 'user_agent', 'Benchmark/' || g)
    FROM generate_series(1, :rows) g;

-- One login setting per target: its password encrypted with the target's
-- password (SHA-256 hex of salt and target id) under a fixed OpenSSL salt.
INSERT INTO public.target_configuration (target_id, name, value)
    SELECT t.target_id, 'login', jsonb_build_object(
               'kind', 'automatic',
               'credentials', jsonb_build_object(
                   'enabled', true, 'username', 'scanner-' || t.n,
                   'password', replace(encode('Salted__'::bytea || k.salt ||
                       encrypt_iv(convert_to('secret-' || t.n, 'UTF8'), k.d1 || k.d2, k.d3, 'aes-cbc/pad:pkcs'),
                       'base64'), E'\n', ''),
                   'url', 'https://target-' || t.n || '.example.test/login'),
               'logout_detection', jsonb_build_object('pattern', 'Sign in', 'check_url', '/account'),
               'restrictions', jsonb_build_array('/logout', '/account/delete', '/admin/reset'),
               'session', jsonb_build_object('cookie', 'SESSIONID', 'keep_alive_seconds', 300),
               'notes', 'Login used by the scheduled scans of target ' || t.n)
    FROM (SELECT ('d5100000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid AS target_id, g AS n
          FROM generate_series(1, :rows) g) t
    CROSS JOIN LATERAL (SELECT convert_to(encode(sha256(convert_to(:'target_salt' || t.target_id::text, 'UTF8')),
                                                 'hex'), 'UTF8') AS pass,
                               '\x5d5e5f6061626364'::bytea AS salt) p
    CROSS JOIN LATERAL (SELECT decode(md5(p.pass || p.salt), 'hex') AS d1) a
    CROSS JOIN LATERAL (SELECT decode(md5(a.d1 || p.pass || p.salt), 'hex') AS d2) b
    CROSS JOIN LATERAL (SELECT p.salt, a.d1, b.d2, decode(md5(b.d2 || p.pass || p.salt), 'hex') AS d3) k;
INSERT INTO public.target_configuration (target_id, name, value)
    SELECT ('d5100000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, 'import_apispec_urls',
           jsonb_build_array('https://specs.example.test/' || g || '.yaml',
                             'https://scanner.example.test/api/inventory/links/' || gen_random_uuid() || '/spec')
    FROM generate_series(1, greatest(:rows / 100, 1)) g;

INSERT INTO public.scanning_profiles (profile_id, name, sort_order, jobs, owner_id, creator_id)
    SELECT ('d5200000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, 'Profile ' || g, g,
           jsonb_build_object('checks', jsonb_build_array('xss', 'sqli')), :'org', :'org'
    FROM generate_series(1, 5) g;
INSERT INTO public.scans (scan_id, owner_id, target_id, profile_id, creator_id, created, schedule_start_date,
    recurrence, schedule_disabled, next_run, history_limit, extra, continuous, archived)
    SELECT gen_random_uuid(), :'org', ('d5100000-0000-4000-8000-' || lpad(to_hex(g * 7 % :rows + 1), 12, '0'))::uuid,
           ('d5200000-0000-4000-8000-' || lpad(to_hex(g % 5 + 1), 12, '0'))::uuid, :'org', now(), now(),
           'RRULE:FREQ=WEEKLY', false, now() + g * interval '1 minute', 10, jsonb_build_object('source', 'bench'),
           false, false
    FROM generate_series(1, greatest(:rows / 10, 1)) g;

INSERT INTO public.system_config_mu (user_id, name, value) VALUES
    (:'org', 'allowed_domains', '["example.test"]'), (:'org', 'excluded_hours_id', 'null');

INSERT INTO public.uploads (upload_id, owner_id, creator_id, unique_id, created, size, name, resource_id, status,
    current_size, actions, data, upload_type)
    SELECT gen_random_uuid(), :'org', :'org', gen_random_uuid(), now(), 1000 + g, 'upload-' || g || '.yaml',
           ('d5100000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, true, 1000 + g,
           jsonb_build_object('import_spec', true), jsonb_build_object('content_type', 'application/yaml'), 'spec'
    FROM generate_series(1, greatest(:rows / 100, 1)) g;

INSERT INTO public.config_overrides (config_override_id, owner_id, creator_id, name, data, created)
    SELECT gen_random_uuid(), :'org', :'org', 'Override ' || g, jsonb_build_object('threads', g % 8), now()
    FROM generate_series(1, 50) g;
INSERT INTO public.excluded_hours (excluded_hours_id, owner_id, name, time_offset, exclusion_matrix, created)
    SELECT gen_random_uuid(), :'org', 'Hours ' || g, 60, ARRAY[true, false, true], now()
    FROM generate_series(1, 10) g;
INSERT INTO public.wafs (waf_id, owner_id, creator_id, name, "wafType", "order", config, created)
    SELECT gen_random_uuid(), :'org', :'org', 'WAF ' || g, 'cloud', g, '{"region": "eu"}', now()
    FROM generate_series(1, 10) g;
INSERT INTO public.agent_tokens (token_id, owner_id, creator_id, token, tags, created)
    SELECT gen_random_uuid(), :'org', :'org', 'token-' || g, ARRAY['ci'], now() FROM generate_series(1, 10) g;

-- Statistics as a live installation has them, so that the export's queries
-- are planned for the tables' real sizes.
ANALYZE public.users, public.ui_settings, public.agents, public.workers, public.targets, public.targets_allowed,
    public.target_configuration, public.scanning_profiles, public.scans, public.system_config_mu, public.uploads,
    public.config_overrides, public.excluded_hours, public.wafs, public.agent_tokens;
