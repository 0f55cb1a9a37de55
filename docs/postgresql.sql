-- orvella-decode --format=csv into PostgreSQL: one typed column per CSV column, in the CSV's
-- order, so that COPY ... (FORMAT csv, HEADER match) loads it and refuses a CSV whose columns
-- differ. An empty cell is NULL; booleans are true and false; the times are ISO 8601.
--   psql -f docs/postgresql.sql
--   orvella-decode --format=csv --received --station=NAME station.log |
--     psql -c "\copy orvella_frames FROM STDIN WITH (FORMAT csv, HEADER match)"
CREATE TABLE orvella_frames (
  file text NOT NULL,
  line bigint NOT NULL,
  received timestamptz,          -- the reception time, where the log gives one
  station text,                  -- --station's name
  outcome text NOT NULL,         -- full, no-housekeeping, stopped, not-a-frame
  stopped_at text,               -- for a stopped frame: the first key without a value
  satellite text,
  mode text,
  crosslink boolean,
  thruster boolean,
  gps_week integer,
  gps_seconds double precision,
  utc timestamptz,               -- true UTC, to the second
  gps_time timestamp,            -- the window's time: GPS time, no leap seconds, no zone
  x double precision, y double precision, z double precision,
  latitude double precision,     -- degrees, from x, y and z; null where they give none
  longitude double precision,    -- degrees, from -180 to 180
  altitude double precision,     -- metres above the WGS84 ellipsoid
  dr_x double precision, dr_y double precision, dr_z double precision,
  battery_voltage double precision, battery_count integer,
  bus_5v_voltage double precision, bus_5v_count integer,
  bus_12v_voltage double precision, bus_12v_count integer,
  battery_temp integer, avr1_temp integer, avr2_temp integer, comm_box_temp integer,
  vreg_box_temp integer,
  raw text                       -- the line as received
);
CREATE INDEX orvella_frames_time ON orvella_frames (satellite, utc);
