-- Arguments: session folder, session name, sample rate, export folder, export preset id, first and
-- end frame. Reopens the session, reports the controls and the latency, saves the snapshot
-- "reopened" and exports the range through Ardour's exporter.

local dir, name, rate, folder, preset = arg[1], arg[2], tonumber(arg[3]), arg[4], arg[5]
local first, last = tonumber(arg[6]), tonumber(arg[7])
start_engine(rate)
step("load the session")
assert(load_session(dir, name), "could not load the session " .. dir)
local track = Session:route_by_name(kTrackName):to_track()
local proc = track:nth_plugin(0)
assert(not proc:isnil(), "the reopened track has no plug-in")
qv("regions", track:playlist():n_regions())
qv("latency", proc:to_insert():signal_latency())
settle()
report_controls(proc, "reopened")
save_snapshot("reopened")

step("export")
local export = Session:simple_export()
export:set_folder(folder)
export:set_range(first, last)
assert(export:set_preset(preset), "Ardour does not know the export preset " .. preset)
assert(export:check_outputs(), "nothing to export")
qv("exported", export:run_export())
finish_after_export()
