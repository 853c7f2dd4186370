-- Arguments: session folder, session name, sample rate, then pairs of Ardour parameter index and
-- value. A new session with the plug-in on a stereo track, those controls set, saved.

local dir, name, rate = arg[1], arg[2], tonumber(arg[3])
start_engine(rate)
local proc = new_session_with_plugin(dir, name, rate)
step("set the controls")
set_controls_from_args(proc, 4)
settle()
save_snapshot(name)
finish()
