-- The table of orvella-decode --postgres: one typed column per CSV column, in the CSV's order,
-- the limits' states among them, and the reception instant in nanoseconds, which keys the
-- frame. An empty cell is NULL; booleans are true and false; the times are ISO 8601.
--   psql -f docs/postgresql.sql
--   orvella-decode --received --station=NAME --postgres='host=… dbname=…' station.log
-- The program checks these columns and the key before it writes.
CREATE TABLE orvella_frames (
  file text NOT NULL,
  line bigint NOT NULL,
  received timestamptz,          -- the reception time, where the log gives one (to the microsecond)
  received_ns bigint,            -- the same instant in nanoseconds since 1970, exact: the key's
  station text,                  -- --station's name
  outcome text NOT NULL,         -- full, no-housekeeping, stopped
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
  elevation double precision,    -- degrees above the station's horizon, with --station-location
  azimuth double precision,      -- degrees from north through east, with --station-location
  range double precision,        -- metres from the station, with --station-location
  dr_x double precision, dr_y double precision, dr_z double precision,
  battery_voltage double precision, battery_count integer,
  bus_5v_voltage double precision, bus_5v_count integer,
  bus_12v_voltage double precision, bus_12v_count integer,
  battery_temp integer, avr1_temp integer, avr2_temp integer, comm_box_temp integer,
  vreg_box_temp integer,
  limits text,                   -- with --limits: the values out of limits and their states
  raw text                       -- the line as received: a reception time, a blank, the beacon line
);
-- A frame is one reception of a beacon: its station, its reception instant and its beacon line
-- (the line's last 122 characters), a missing station or time counting as one value, so that
-- a frame sent again adds nothing.
CREATE UNIQUE INDEX orvella_frames_identity ON orvella_frames (station, received_ns, right(raw, 122))
  NULLS NOT DISTINCT;
CREATE INDEX orvella_frames_time ON orvella_frames (satellite, utc);
