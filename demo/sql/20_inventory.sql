-- Target groups, targets and scan schedules of the demonstration installation
-- (ids beginning with b9). Example Labs has three groups and five live web
-- targets: with and without a scheme, two with the same address, one on a
-- demonstration host, one linked to a discovered web asset, every
-- criticality value; a deleted and a network target stay out of the export,
-- and so do the group and target of Other Works. One recurring scan has a
-- next run, one has none, one scan runs once.

BEGIN;

INSERT INTO public.groups (group_id, owner_id, creator_id, name, description, created)
VALUES
    ('b9100000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'Production', 'Sites our customers use',
     '2023-05-02 09:00:00+00'),
    ('b9100000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', 'Staging', NULL, '2023-06-10 12:30:00+00'),
    -- a group imported without name, creator or creation time
    ('b9100000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     NULL, NULL, NULL, NULL),
    ('b9100000-0000-4000-8000-000000000009', '20000000-0000-4000-8000-000000000001',
     '20000000-0000-4000-8000-000000000001', 'Other Works sites', NULL, '2023-07-01 09:00:00+00');

INSERT INTO public.targets (
    target_id, owner_id, creator_id, address, description, criticality, created, modified,
    deleted_at, type, ca, agents)
VALUES
    ('b9200000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'https://www.example.test', 'Company web site', 30,
     '2023-05-02 09:10:00+00', '2024-04-01 08:00:00+00', NULL, NULL, 'www.example.test', NULL),
    ('b9200000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', 'shop.example.test/checkout', 'Checkout without scheme', 20,
     '2023-06-10 12:45:00+00', NULL, NULL, NULL, 'shop.example.test', NULL),
    -- the same address a second time: its asset name gets the suffix "_1"
    ('b9200000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', 'https://www.example.test', 'Second profile of the web site', 10,
     '2023-08-15 14:00:00+00', '2023-08-15 14:00:00+00', NULL, NULL, 'www.example.test', NULL),
    ('b9200000-0000-4000-8000-000000000004', '10000000-0000-4000-8000-000000000001',
     NULL, 'http://shop.demoweb.example.test', 'Demonstration shop', 0,
     '2023-09-01 10:00:00+00', '2023-09-01 10:00:00+00', NULL, NULL, 'shop.demoweb.example.test', NULL),
    ('b9200000-0000-4000-8000-000000000005', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'https://intranet.example.test/portal', NULL, -1,
     '2024-01-05 07:30:00+00', '2024-02-05 07:30:00+00', NULL, NULL, 'intranet.example.test', NULL),
    ('b9200000-0000-4000-8000-000000000006', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', 'https://retired.example.test', 'Deleted target', 10,
     '2023-03-01 09:00:00+00', '2023-12-01 09:00:00+00', '2023-12-01 09:00:00+00', NULL,
     'retired.example.test', NULL),
    ('b9200000-0000-4000-8000-000000000007', '10000000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '192.0.2.10', 'Network scan target', 10,
     '2023-03-01 09:00:00+00', '2023-03-01 09:00:00+00', NULL, 'network', '192.0.2.10', NULL),
    ('b9200000-0000-4000-8000-000000000009', '20000000-0000-4000-8000-000000000001',
     '20000000-0000-4000-8000-000000000001', 'https://www.other.example.test', NULL, 20,
     '2023-07-01 09:00:00+00', '2023-07-01 09:00:00+00', NULL, NULL, 'www.other.example.test', NULL);

INSERT INTO public.target2group (target_id, group_id)
VALUES
    ('b9200000-0000-4000-8000-000000000001', 'b9100000-0000-4000-8000-000000000001'),
    ('b9200000-0000-4000-8000-000000000002', 'b9100000-0000-4000-8000-000000000001'),
    ('b9200000-0000-4000-8000-000000000002', 'b9100000-0000-4000-8000-000000000002'),
    ('b9200000-0000-4000-8000-000000000006', 'b9100000-0000-4000-8000-000000000002'),
    ('b9200000-0000-4000-8000-000000000009', 'b9100000-0000-4000-8000-000000000009');

INSERT INTO public.target_to_web_assets (target_id, web_asset_id)
VALUES
    ('b9200000-0000-4000-8000-000000000005', 'b9300000-0000-4000-8000-000000000001');

INSERT INTO public.scanning_profiles (profile_id, name, description, sort_order, jobs, owner_id, creator_id)
VALUES
    ('b9400000-0000-4000-8000-000000000001', 'Weekly full scan', 'All checks', 10, '{"checks": ["all"]}',
     '10000000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001');

INSERT INTO public.scans (
    scan_id, owner_id, target_id, profile_id, creator_id, created, schedule_start_date,
    recurrence, schedule_disabled, next_run, history_limit, continuous, archived)
VALUES
    ('b9500000-0000-4000-8000-000000000001', '10000000-0000-4000-8000-000000000001',
     'b9200000-0000-4000-8000-000000000001', 'b9400000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '2024-03-01 06:00:00+00', '2024-03-04 02:00:00+00',
     'DTSTART:20240304T020000Z RRULE:FREQ=WEEKLY', false, '2024-06-03 02:00:00+00', 10, false, false),
    -- recurring, but paused without a next run
    ('b9500000-0000-4000-8000-000000000002', '10000000-0000-4000-8000-000000000001',
     'b9200000-0000-4000-8000-000000000002', 'b9400000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000002', '2024-03-02 06:00:00+00', '2024-03-05 02:00:00+00',
     'DTSTART:20240305T020000Z RRULE:FREQ=DAILY', true, NULL, 5, false, false),
    -- a scan that runs once
    ('b9500000-0000-4000-8000-000000000003', '10000000-0000-4000-8000-000000000001',
     'b9200000-0000-4000-8000-000000000004', 'b9400000-0000-4000-8000-000000000001',
     '10000000-0000-4000-8000-000000000001', '2024-04-01 06:00:00+00', '2024-04-01 06:00:00+00',
     NULL, false, NULL, 1, false, false);

COMMIT;
