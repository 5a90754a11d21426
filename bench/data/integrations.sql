-- Issue trackers of the benchmark organisation: :rows of them.
INSERT INTO issue_trackers (issue_tracker_id, owner_id, name, data)
  SELECT gen_random_uuid(), :'org', 'Tracker ' || g,
         jsonb_build_object('url', 'https://tracker.example.test/' || g, 'labels', jsonb_build_array('a', 'b', g))
  FROM generate_series(1, :rows) g;
