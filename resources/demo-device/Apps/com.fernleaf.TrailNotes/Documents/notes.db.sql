CREATE TABLE walks (id INTEGER PRIMARY KEY, name TEXT NOT NULL, day TEXT NOT NULL, miles REAL, note TEXT);
INSERT INTO walks (name, day, miles, note) VALUES
  ('Harbor Point to Fennick', '2013-06-14', 11.0, 'Fog in the morning, seals below the second stile'),
  ('Fennick to Long Sands', '2013-06-15', 9.5, 'Crossed the sands at low water, 11:20'),
  ('Long Sands to Seal Rock', '2013-06-16', 12.0, 'Wind on the headland, lunch in the lee of the wall'),
  ('Seal Rock to Cape Morrow', '2013-06-17', 9.5, 'Lighthouse open to visitors on Mondays');
CREATE TABLE waypoints (id INTEGER PRIMARY KEY, walk_id INTEGER REFERENCES walks(id), lat REAL, lon REAL, label TEXT);
INSERT INTO waypoints (walk_id, lat, lon, label) VALUES
  (1, 50.1604, -5.0778, 'Lookout hut'),
  (1, 50.1768, -5.1164, 'Fennick harbor'),
  (2, 50.1893, -5.1402, 'Long Sands crossing'),
  (4, 50.2310, -5.2235, 'Cape Morrow lighthouse');
