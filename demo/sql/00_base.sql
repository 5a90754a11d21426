-- Rows of a small demonstration installation, loaded after
-- tests/fixtures/schema.sql; the other files of demo/sql follow in name order.
--
--   Organisation "Example Labs": owner Ada Example, members Bram Sample and
--   Cleo Demo, issue trackers and API hub data.
--   Organisation "Other Works": owner Dana Other with a few rows of its own,
--   none of which belongs in an export of Example Labs.
--
-- The organisation of an installation is the first user without an owner by
-- user_id, so the Example Labs owner has the smaller id. Passwords are stored
-- as SHA-256 hex digests of invented demo texts. All ids are fixed.

BEGIN;

-- ---------------------------------------------------------------------------
-- Users
-- ---------------------------------------------------------------------------

INSERT INTO public.users (
    user_id, owner_id, email, password, first_name, last_name, company,
    phone, country, lang, tz, created, modified, deleted_at,
    enabled, otp_required, otp, lockout, max_session, pwd_max_age, pwd_history,
    api_key, sso_exemption, notifications)
VALUES
    -- Example Labs owner
    ('10000000-0000-4000-8000-000000000001', NULL, 'ada.example@example.test',
     'bf5eebafb303533a9adfd09e89600477f841651ee66919ba06d8614c6dc3ae5d',
     'Ada', 'Example', 'Example Labs', '+44 20 7946 0001', 'GB', 'en', 60,
     '2023-03-01 09:00:00+00', '2024-05-10 14:30:00+00', NULL,
     true, true, NULL, '{"count": 5, "window": 60, "time": 30}', 30, 90, 5,
     NULL, false, '{"email": true, "scan_completed": true}'),
    -- member with a TOTP enrolment and an address in mixed case
    ('10000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     'Bram.Sample@Example.test',
     '418c8f47366de8040d6b517212136e275a04730f2684460c7206ed8ddd4c18d5',
     'Bram', 'Sample', NULL, NULL, 'NL', 'nl', 120,
     '2023-04-12 08:15:00+00', '2024-02-01 10:00:00+00', NULL,
     true, false, '{"secret": "DEMOTOTPSECRET01", "enabled": true}', NULL, NULL, NULL, NULL,
     NULL, false, '{"email": false}'),
    -- member invited but without a password yet
    ('10000000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     'cleo.demo@example.test', NULL,
     'Cleo', 'Demo', NULL, NULL, NULL, NULL, NULL,
     '2024-01-20 16:45:00+00', '2024-01-20 16:45:00+00', NULL,
     true, false, NULL, NULL, NULL, NULL, NULL,
     NULL, true, NULL),
    -- owner of the unrelated organisation Other Works
    ('20000000-0000-4000-8000-000000000001', NULL, 'dana.other@other.example.test',
     '7157c9937a766e0121a3a188e255c450f36f83fe3f29e15a772db3153442157a',
     'Dana', 'Other', 'Other Works', NULL, 'DE', 'de', 60,
     '2023-06-05 07:00:00+00', '2023-06-05 07:00:00+00', NULL,
     true, false, NULL, NULL, 60, NULL, NULL,
     NULL, false, NULL);

-- ---------------------------------------------------------------------------
-- Issue trackers: three of Example Labs (one deleted), one of Other Works.
-- Inserted out of name order; the deleted one would sort first.
-- ---------------------------------------------------------------------------

INSERT INTO public.issue_trackers (issue_tracker_id, owner_id, name, data, deleted_at)
VALUES
    ('30000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     'Tracker Web Team',
     '{"kind": "tracker", "server": {"url": "https://tracker.example.test", "project": "WEB"},
       "labels": ["security", "dast"],
       "fields": [{"name": "priority", "value": "High"}, {"name": "component", "value": "Frontend"}],
       "auth": {"username": "scanner-bot", "password": "ENCRYPTED:demo"}}',
     NULL),
    ('30000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     'Tracker API Team',
     '{"kind": "tracker", "server": {"url": "https://tracker.example.test", "project": "API"},
       "labels": [], "severity_map": {"high": "P1", "medium": "P2", "low": ["P3", "P4"]}}',
     NULL),
    ('30000000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     'Tracker Archive',
     '{"kind": "tracker", "server": {"url": "https://old-tracker.example.test", "project": "OLD"}}',
     '2024-03-01 12:00:00+00'),
    ('30000000-0000-4000-8000-000000000004', '20000000-0000-4000-8000-000000000001',
     'Tracker Other Works',
     '{"kind": "tracker", "server": {"url": "https://tracker.other.example.test", "project": "OW"}}',
     NULL);

-- ---------------------------------------------------------------------------
-- API hub of Example Labs (tenant 10000000-...-000000000001)
-- ---------------------------------------------------------------------------

INSERT INTO apihub.apihub_api_targets (
    id, name, alternative_urls, tenant_id, description,
    vulnerability_critical, vulnerability_high, vulnerability_medium,
    vulnerability_low, vulnerability_info, last_scanned, last_scan_status,
    annotations, api_credential_id, created_at, definition_format, modified_at, is_hidden)
VALUES
    ('40000000-0000-4000-8000-000000000001', 'Shop API', 'https://shop-api.example.test',
     '10000000-0000-4000-8000-000000000001', 'Public shop API',
     0, 1, 2, 3, 4, '2024-05-01 02:00:00+00', 'Completed',
     '{"owner": {"team": "API Team", "contacts": ["api@example.test"]}, "tier": 1}',
     NULL, '2023-09-01 10:00:00+00', 'OpenApi3', '2024-05-01 02:05:00+00', false),
    ('40000000-0000-4000-8000-000000000002', 'Billing API', '',
     '10000000-0000-4000-8000-000000000001', NULL,
     NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, '2024-01-15 11:30:00+00', 'OpenApi2', '2024-01-15 11:30:00+00', true),
    -- the one API hub row of Other Works
    ('40000000-0000-4000-8000-000000000099', 'Other Works API', 'https://api.other.example.test',
     '20000000-0000-4000-8000-000000000001', NULL,
     NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, '2023-07-01 09:00:00+00', 'OpenApi3', '2023-07-01 09:00:00+00', false);

INSERT INTO apihub.apihub_api_definitions (
    id, api_target_id, source_origin, source_mode, format, tenant_id,
    source_tag, name, url, source_name, spec_hash)
VALUES
    ('41000000-0000-4000-8000-000000000001', '40000000-0000-4000-8000-000000000001',
     'Quorvel Website', 'Uploaded', 'OpenApi3', '10000000-0000-4000-8000-000000000001',
     'v1', 'shop-api.yaml', NULL, NULL, '\x5a17c0de'),
    -- same words in another case: kept as stored
    ('41000000-0000-4000-8000-000000000002', '40000000-0000-4000-8000-000000000002',
     'quorvel website', 'Linked', 'OpenApi2', '10000000-0000-4000-8000-000000000001',
     NULL, 'billing', 'https://billing.example.test/swagger.json', 'billing-gateway', NULL);

INSERT INTO apihub.apihub_api_operations (
    id, api_target_id, definition_source_origin, definition_source_mode, type,
    endpoint, name, last_update, tenant_id, last_scanned,
    vulnerability_critical, vulnerability_high, vulnerability_medium,
    vulnerability_low, vulnerability_info, annotations, exclude_operation)
VALUES
    ('42000000-0000-4000-8000-000000000001', '40000000-0000-4000-8000-000000000001',
     'Quorvel Website', 'Uploaded', 'GET', '/products/{id}', 'getProduct',
     '2024-04-30 18:00:00+00', '10000000-0000-4000-8000-000000000001', '2024-05-01 02:00:00+00',
     0, 1, 0, 0, 2, '{"tags": ["catalogue"], "auth": {"required": false}}', true),
    ('42000000-0000-4000-8000-000000000002', '40000000-0000-4000-8000-000000000002',
     'Importer', 'Linked', 'POST', '/invoices', 'createInvoice',
     '2024-01-15 11:30:00+00', '10000000-0000-4000-8000-000000000001', NULL,
     NULL, NULL, NULL, NULL, NULL, NULL, false);

INSERT INTO apihub.apihub_api_target_links (
    id, api_target_id, remote_target_id, base_url, remote_target_display_name, tenant_id,
    remote_target_additional_info, remote_target_scan_profile_id, remote_target_scan_profile_name)
VALUES
    ('43000000-0000-4000-8000-000000000001', '40000000-0000-4000-8000-000000000001',
     '50000000-0000-4000-8000-000000000001', 'https://shop-api.example.test/v1',
     'shop-api.example.test', '10000000-0000-4000-8000-000000000001',
     '{"agent": "default"}', '11111111-1111-1111-1111-111111111112', 'API Scan');

INSERT INTO apihub.apihub_importer_configs (
    config_id, tenant_id, importer_id, display_name, encrypted_params, last_run_date,
    update_frequency_unit, update_frequency_value, last_run_fail_reason, extras,
    status, sync_status, exclude_empty_specs)
VALUES
    -- configurations of this importer are never exported
    ('44000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     'a893e924-6c38-4707-8acf-0462b7f2c7f6', 'Built-in website import', '\x00ff',
     '2024-05-01 01:00:00+00', 'Days', 1, NULL, NULL, 1, 'Synced', false),
    ('44000000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     'c0ffee00-0000-4000-8000-000000000001', 'Gateway catalogue', '\x01ab02cd03ef',
     '2024-05-02 01:00:00+00', 'Hours', 12, 'timeout after 30 s', '{"region": "eu"}',
     2, 'Failed', true);

INSERT INTO apihub.apihub_tenant_settings (id, key, value, tenant_id)
VALUES
    ('45000000-0000-4000-8000-000000000001', 'default_scan_profile',
     '11111111-1111-1111-1111-111111111112', '10000000-0000-4000-8000-000000000001'),
    ('45000000-0000-4000-8000-000000000002', 'discovery',
     '{"enabled": true}', '10000000-0000-4000-8000-000000000001');

INSERT INTO apihub.apihub_agent_jobs (
    id, job_description, engine_type, scheduled_at, timeout, tenant_id,
    engine_version, consumed_at, consumed_by, completed_at)
VALUES
    ('46000000-0000-4000-8000-000000000001', '{"action": "import", "config": "gateway"}',
     'importer', '2024-05-02 01:00:00+00', false, '10000000-0000-4000-8000-000000000001',
     '1.4.2', '2024-05-02 01:00:05+00', 'agent-eu-1', '2024-05-02 01:02:00+00'),
    ('46000000-0000-4000-8000-000000000002', '{"action": "import", "config": "gateway"}',
     'importer', '2024-05-03 01:00:00+00', true, '10000000-0000-4000-8000-000000000001',
     NULL, NULL, NULL, NULL);

INSERT INTO apihub.apihub_agent_job_logs (id, job_id, "timestamp", message, tenant_id, agent_info)
VALUES
    ('47000000-0000-4000-8000-000000000001', '46000000-0000-4000-8000-000000000001',
     '2024-05-02 01:00:05+00', 'Job started', '10000000-0000-4000-8000-000000000001',
     'agent-eu-1 1.4.2'),
    ('47000000-0000-4000-8000-000000000002', '46000000-0000-4000-8000-000000000001',
     '2024-05-02 01:02:00.123+00', 'Imported 2 definitions', '10000000-0000-4000-8000-000000000001',
     NULL);

INSERT INTO apihub.apihub_api_definition_storage (
    id, api_target_id, type, "timestamp", version, "fileReference", tenant_id,
    api_definition_id, format)
VALUES
    ('48000000-0000-4000-8000-000000000001', '40000000-0000-4000-8000-000000000001',
     'Original', '2023-09-01 10:00:00+00', 1, '48000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '41000000-0000-4000-8000-000000000001', 'Yaml'),
    ('48000000-0000-4000-8000-000000000002', '40000000-0000-4000-8000-000000000001',
     'Original', '2024-04-30 18:00:00+00', 2, '48000000-0000-4000-8000-000000000002',
     '10000000-0000-4000-8000-000000000001', '41000000-0000-4000-8000-000000000001', 'Yaml');

COMMIT;
