-- Identity rows of the demonstration installation (after 00_base.sql):
-- a deleted member and a member of Other Works, teams with members, standard
-- roles, custom roles (one restricted to a target group), role grants to
-- users and teams, and the SAML single-sign-on settings of Example Labs.
-- Ada Example holds no System Administrator grant, so the export gives her
-- the platform's Owner role; Dana Other holds one.
--
-- The SSO secrets were encrypted as the scanner stores them:
--   openssl enc -aes-256-cbc -md md5 -salt -a -A -pass pass:<password>
-- with <password> the SHA-256 hex of
--   "demo-target-salt:10000000-0000-4000-8000-000000000001:sso_settings".
-- Ids of this file begin with 17.

BEGIN;

INSERT INTO public.users (
    user_id, owner_id, email, password, first_name, last_name, company,
    phone, country, lang, tz, created, modified, deleted_at,
    enabled, otp_required, otp, lockout, max_session, pwd_max_age, pwd_history,
    api_key, sso_exemption, notifications)
VALUES
    -- deleted member of Example Labs: not exported
    ('17000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     'former.member@example.test',
     'c1f2de5f5d2c0c0f40a3f4f1d2e0a8b8f73ec6c2d0e0a7b6e1d3c5f7a9b0c2d4',
     'Former', 'Member', NULL, NULL, 'GB', 'en', 0,
     '2023-05-01 09:00:00+00', '2023-11-30 17:00:00+00', '2023-12-01 08:00:00+00',
     true, false, NULL, NULL, NULL, NULL, NULL,
     NULL, false, NULL),
    -- member of Other Works with TOTP and an API key: not exported
    ('17000000-0000-4000-8000-000000000002', '20000000-0000-4000-8000-000000000001',
     'erik.other@other.example.test',
     '2b7e0d1c4f8a9e3d6c5b4a39281706f5e4d3c2b1a0f9e8d7c6b5a49382716050',
     'Erik', 'Other', NULL, NULL, 'DE', 'de', 60,
     '2023-07-01 10:00:00+00', '2023-07-01 10:00:00+00', NULL,
     true, false, '{"secret": "OTHERTOTPSECRET2", "enabled": true}', NULL, NULL, NULL, NULL,
     'other-works-api-key', false, NULL);

-- Standard roles shared by every organisation.
INSERT INTO public.roles (role_id, owner_id, name, description, permissions, created)
VALUES
    ('17100000-0000-4000-8000-000000000001', NULL, 'System Administrator', 'Full access', '{all}',
     '2023-01-01 00:00:00+00'),
    ('17100000-0000-4000-8000-000000000002', NULL, 'Platform Administrator', NULL, '{users,system}',
     '2023-01-01 00:00:00+00'),
    ('17100000-0000-4000-8000-000000000003', NULL, 'AppSec Admin', NULL, '{targets,scan,vulnerabilities}',
     '2023-01-01 00:00:00+00'),
    ('17100000-0000-4000-8000-000000000004', NULL, 'AppSec User', NULL, '{targets.read,scan.read}',
     '2023-01-01 00:00:00+00'),
    ('17100000-0000-4000-8000-000000000005', NULL, 'Report Viewer', NULL, '{report,vulnerabilities.read}',
     '2023-01-01 00:00:00+00'),
    -- custom roles of Example Labs
    ('17100000-0000-4000-8000-000000000011', '10000000-0000-4000-8000-000000000001', 'Payments Tester',
     'Scans the payment targets', '{targets.read,scan,report}', '2023-09-01 12:00:00+00'),
    ('17100000-0000-4000-8000-000000000012', '10000000-0000-4000-8000-000000000001', 'Auditor',
     NULL, '{users.read,vulnerabilities.read,groups.read}', '2024-02-10 08:30:00+00'),
    -- custom role of Other Works: not exported
    ('17100000-0000-4000-8000-000000000021', '20000000-0000-4000-8000-000000000001', 'Other Works Role',
     NULL, '{scan.read}', '2023-07-02 00:00:00+00');

-- A target group of Example Labs to which one grant is restricted.
INSERT INTO public.groups (group_id, owner_id, creator_id, name, description, created)
VALUES
    ('17200000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'Payments', 'Payment services', '2023-09-01 12:00:00+00');

-- Teams (the scanner's user groups) and their members.
INSERT INTO public.user_groups (user_group_id, owner_id, name, description, created)
VALUES
    ('17300000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001', 'Security Team',
     'Runs the scans', '2023-04-01 09:00:00+00'),
    ('17300000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001', 'Auditors', NULL,
     '2024-02-10 08:30:00+00'),
    ('17300000-0000-4000-8000-000000000003', '20000000-0000-4000-8000-000000000001', 'Other Works Team', NULL,
     '2023-07-02 00:00:00+00');

INSERT INTO public.user_to_user_groups (user_id, user_group_id, owner_id)
VALUES
    ('10000000-0000-4000-8000-000000000001', '17300000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001'),
    ('10000000-0000-4000-8000-000000000002', '17300000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001'),
    ('10000000-0000-4000-8000-000000000003', '17300000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001'),
    ('17000000-0000-4000-8000-000000000002', '17300000-0000-4000-8000-000000000003', '20000000-0000-4000-8000-000000000001');

-- Role grants: to users and teams, over all targets (flag true or null) or
-- restricted to the Payments group.
INSERT INTO public.role_mapping (role_mapping_id, user_id, user_group_id, role_id, access_all_targets, owner_id)
VALUES
    ('17400000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000002', NULL,
     '17100000-0000-4000-8000-000000000004', true, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000002', NULL,
     '17100000-0000-4000-8000-000000000011', false, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000003', NULL,
     '17100000-0000-4000-8000-000000000005', NULL, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000004', '17000000-0000-4000-8000-000000000001', NULL,
     '17100000-0000-4000-8000-000000000003', true, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000005', NULL, '17300000-0000-4000-8000-000000000001',
     '17100000-0000-4000-8000-000000000003', true, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000006', NULL, '17300000-0000-4000-8000-000000000002',
     '17100000-0000-4000-8000-000000000012', NULL, '10000000-0000-4000-8000-000000000001'),
    ('17400000-0000-4000-8000-000000000007', '20000000-0000-4000-8000-000000000001', NULL,
     '17100000-0000-4000-8000-000000000001', true, '20000000-0000-4000-8000-000000000001');

INSERT INTO public.target_group_to_role_mapping (role_mapping_id, target_group_id)
VALUES
    ('17400000-0000-4000-8000-000000000002', '17200000-0000-4000-8000-000000000001');

INSERT INTO public.system_config_mu (user_id, name, value)
VALUES
    ('10000000-0000-4000-8000-000000000001', 'sso_settings', '{
       "enabled": true,
       "identifier": "urn:example-labs:scanner",
       "sso_provider": "generic-saml",
       "saml2_service_url": "https://scanner.example.test/saml/acs",
       "idp_identifier": "https://idp.example.test/metadata",
       "saml2_endpoint": "https://idp.example.test/sso",
       "x509_certificate": "U2FsdGVkX1+bCpQiymde7B8XGBc0X7GCVCemIGoePYGtMSWKT5nDd0KKNuCvB9fKVmODSRrmw/q85mb2j44L9aeddSttsvxzuj0uDOJpZmpp6xs9ECZ+sMpOUBQvaLKdkSkQ8lCXspgmnJVuSib/lw==",
       "private_key": "",
       "private_key_password": "U2FsdGVkX1+/3/z1SqxvBLDWkCCoPy4AZQL1122D/te3mDwcImFYmxKXUK8APfJ+",
       "private_key_file_name": "",
       "private_key_detail": "",
       "assertion_certificate": "",
       "assertion_certificate_detail": "",
       "assertion_signed": false,
       "auth_signed": true,
       "is_encrypt_assertion": true,
       "last_changed_by": "ada.example@example.test"}');

COMMIT;
