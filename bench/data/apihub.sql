-- API hub rows of the benchmark organisation: :rows API operations spread
-- over :rows / 100 API targets.
INSERT INTO apihub.apihub_api_targets (id, tenant_id, name, description, alternative_urls, annotations,
    created_at, definition_format, modified_at, is_hidden)
  SELECT ('b1000000-0000-4000-8000-' || lpad(to_hex(g), 12, '0'))::uuid, :'org', 'Target ' || g,
         'API of service ' || g, 'https://api' || g || '.example.test',
         jsonb_build_object('team', 'team-' || (g % 10)), now(), 'openapi', now(), false
  FROM generate_series(1, greatest(:rows / 100, 1)) g;
INSERT INTO apihub.apihub_api_operations (id, tenant_id, api_target_id, definition_source_origin,
    definition_source_mode, type, endpoint, name, last_update, annotations)
  SELECT gen_random_uuid(), :'org',
         ('b1000000-0000-4000-8000-' || lpad(to_hex(1 + g % greatest(:rows / 100, 1)), 12, '0'))::uuid,
         'Quorvel Website', 'file', 'GET', '/items/' || g, 'Get item ' || g, now(),
         jsonb_build_object('tag', 'é' || g)
  FROM generate_series(1, :rows) g;
