-- Target groups of the organisation: rows/100 of them (at least one), every
-- existing target of the organisation in one group, every second one in a
-- second group too. Runs after the targets are in place (psql variables
-- rows and org).
CREATE TEMP TABLE bench_groups AS
    SELECT g AS idx, gen_random_uuid() AS group_id
    FROM generate_series(0, greatest(:rows / 100, 1) - 1) g;

INSERT INTO public.groups (group_id, owner_id, creator_id, name, description, created)
    SELECT group_id, :'org', :'org', 'Group ' || idx,
           CASE WHEN idx % 2 = 0 THEN 'Benchmark group ' || idx END,
           timestamptz '2024-01-01 00:00:00+00' + idx * interval '1 minute'
    FROM bench_groups;

CREATE TEMP TABLE bench_targets AS
    SELECT target_id, row_number() OVER (ORDER BY target_id) AS n
    FROM public.targets WHERE owner_id = :'org';

INSERT INTO public.target2group (target_id, group_id)
    SELECT t.target_id, g.group_id
    FROM bench_targets t JOIN bench_groups g ON g.idx = t.n % (SELECT count(*) FROM bench_groups)
    UNION ALL
    SELECT t.target_id, g.group_id
    FROM bench_targets t JOIN bench_groups g ON g.idx = (t.n + 1) % (SELECT count(*) FROM bench_groups)
    WHERE t.n % 2 = 0 AND (SELECT count(*) FROM bench_groups) > 1;

DROP TABLE bench_targets;
DROP TABLE bench_groups;
