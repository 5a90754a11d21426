-- Identity rows of the benchmark organisation :'org' at the scale of :rows
-- (rows = 1000000 gives 100000 users, half of them with a password, 1000
-- teams and 10000 role grants), plus a few rows of another organisation.
-- Every user belongs to one team; custom roles hold a few permissions each;
-- one grant in four is restricted to two target groups.

INSERT INTO public.users (user_id, owner_id, email, password, first_name, last_name, lang, tz, created, modified,
    enabled, otp, api_key)
SELECT gen_random_uuid(), :'org', 'user' || g || '@example.test',
       CASE WHEN g % 2 = 0 THEN encode(sha256(('password ' || g)::bytea), 'hex') END,
       'First' || g, 'Last' || g, CASE WHEN g % 3 = 0 THEN 'de' END, (g % 5) * 60,
       now() - g * interval '1 minute', now(), true,
       CASE WHEN g % 10 = 0 THEN jsonb_build_object('secret', md5(g::text), 'enabled', true) END,
       CASE WHEN g % 7 = 0 THEN md5(g::text) END
FROM generate_series(1, GREATEST(:rows / 10, 1)) g;

INSERT INTO public.user_groups (user_group_id, owner_id, name, description, created)
SELECT gen_random_uuid(), :'org', 'Team ' || g, CASE WHEN g % 2 = 0 THEN 'Team number ' || g END, now()
FROM generate_series(1, GREATEST(:rows / 1000, 1)) g;

-- Each user joins one team, round robin.
INSERT INTO public.user_to_user_groups (user_id, user_group_id, owner_id)
SELECT u.user_id, t.user_group_id, :'org'
FROM (SELECT user_id, row_number() OVER (ORDER BY user_id) AS n FROM public.users WHERE owner_id = :'org') u
JOIN (SELECT user_group_id, row_number() OVER (ORDER BY user_group_id) - 1 AS n,
             count(*) OVER () AS teams FROM public.user_groups WHERE owner_id = :'org') t
  ON t.n = u.n % t.teams;

INSERT INTO public.roles (role_id, owner_id, name, description, permissions, created)
SELECT gen_random_uuid(), :'org', 'Custom role ' || g, NULL,
       (ARRAY['{targets.read,scan}', '{users.read,report}', '{groups,vulnerabilities.change}', '{all}'])[g % 4 + 1]::text[],
       now()
FROM generate_series(1, GREATEST(:rows / 10000, 1)) g;

INSERT INTO public.roles (role_id, owner_id, name, permissions)
VALUES (gen_random_uuid(), NULL, 'System Administrator', '{all}'),
       (gen_random_uuid(), NULL, 'Report Viewer', '{report}');

-- Grants: half to users, half to teams; one in five of a standard role.
INSERT INTO public.role_mapping (role_mapping_id, user_id, user_group_id, role_id, access_all_targets, owner_id)
WITH u AS (SELECT user_id, row_number() OVER (ORDER BY user_id) - 1 AS n
           FROM public.users WHERE owner_id = :'org'),
     t AS (SELECT user_group_id, row_number() OVER (ORDER BY user_group_id) - 1 AS n
           FROM public.user_groups WHERE owner_id = :'org'),
     r AS (SELECT role_id, row_number() OVER (ORDER BY role_id) - 1 AS n
           FROM public.roles WHERE owner_id = :'org'),
     s AS (SELECT role_id, row_number() OVER (ORDER BY name) - 1 AS n
           FROM public.roles WHERE owner_id IS NULL)
SELECT gen_random_uuid(), u.user_id, t.user_group_id, COALESCE(s.role_id, r.role_id),
       CASE WHEN g % 4 = 0 THEN false WHEN g % 4 = 1 THEN NULL ELSE true END, :'org'
FROM generate_series(1, GREATEST(:rows / 100, 1)) g
LEFT JOIN u ON g % 2 = 0 AND u.n = (g * 7) % (SELECT count(*) FROM u)
LEFT JOIN t ON g % 2 = 1 AND t.n = g % (SELECT count(*) FROM t)
LEFT JOIN s ON g % 5 = 0 AND s.n = g % 2
LEFT JOIN r ON g % 5 <> 0 AND r.n = g % (SELECT count(*) FROM r);

INSERT INTO public.target_group_to_role_mapping (role_mapping_id, target_group_id)
SELECT m.role_mapping_id, gen_random_uuid()
FROM public.role_mapping m, generate_series(1, 2)
WHERE m.owner_id = :'org' AND m.access_all_targets = false;

-- Another organisation: none of these rows is exported.
INSERT INTO public.users (user_id, owner_id, email, password, created)
VALUES ('e0000000-0000-4000-8000-0000000000ff', NULL, 'other-owner@example.test', 'x', now());
INSERT INTO public.user_groups (user_group_id, owner_id, name, created)
VALUES (gen_random_uuid(), 'e0000000-0000-4000-8000-0000000000ff', 'Other team', now());
