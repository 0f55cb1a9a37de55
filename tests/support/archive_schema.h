#pragma once

// The archive's schema as orvella-decode --archive writes it, for tests that make archives.
inline constexpr char kArchiveSchema[] = R"(
PRAGMA user_version = 1;
PRAGMA journal_mode = WAL;
CREATE TABLE frames (
  station TEXT NOT NULL DEFAULT '', received TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL, line INTEGER NOT NULL,
  outcome TEXT NOT NULL, stopped_at TEXT,
  satellite TEXT, mode TEXT, crosslink INTEGER, thruster INTEGER,
  gps_week INTEGER, gps_seconds REAL,
  gps_time TEXT,
  utc TEXT,
  utc_ns INTEGER,
  x REAL, y REAL, z REAL, dr_x REAL, dr_y REAL, dr_z REAL,
  battery_voltage REAL, battery_count INTEGER, bus_5v_voltage REAL, bus_5v_count INTEGER,
  bus_12v_voltage REAL, bus_12v_count INTEGER,
  battery_temp INTEGER, avr1_temp INTEGER, avr2_temp INTEGER, comm_box_temp INTEGER, vreg_box_temp INTEGER,
  raw TEXT NOT NULL,
  UNIQUE (station, received, raw)
);
CREATE INDEX frames_time ON frames (utc_ns);
CREATE INDEX frames_satellite_time ON frames (satellite, utc_ns);
)";
