COPY (SELECT row_to_json(t) FROM public.issue_trackers t WHERE owner_id = :'org' AND deleted_at IS NULL) TO STDOUT;
