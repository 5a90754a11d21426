COPY (SELECT row_to_json(t) FROM public.groups t WHERE t.owner_id = :'org') TO STDOUT;
COPY (SELECT row_to_json(t) FROM public.targets t WHERE t.owner_id = :'org' AND t.deleted_at IS NULL AND (t.type IS NULL OR t.type <> 'network')) TO STDOUT;
COPY (SELECT row_to_json(t) FROM public.target2group t WHERE t.target_id IN (SELECT x.target_id FROM public.targets x WHERE x.owner_id = :'org' AND x.deleted_at IS NULL AND (x.type IS NULL OR x.type <> 'network'))) TO STDOUT;
COPY (SELECT row_to_json(t) FROM public.target_to_web_assets t WHERE t.target_id IN (SELECT x.target_id FROM public.targets x WHERE x.owner_id = :'org' AND x.deleted_at IS NULL AND (x.type IS NULL OR x.type <> 'network'))) TO STDOUT;
COPY (SELECT row_to_json(t) FROM public.scans t WHERE t.owner_id = :'org' AND t.deleted_at IS NULL AND t.recurrence IS NOT NULL AND t.next_run IS NOT NULL) TO STDOUT;
