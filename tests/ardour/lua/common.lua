-- Shared by the session scripts that ardour_session_test hands to ardour7-lua: the engine on
-- Ardour's dummy backend, a session with the plug-in on a stereo track, and the lines the test
-- reads back ("QV", a key and values, tab separated; "QV step" names what Ardour is about to do,
-- so that a hang can be told apart from a crash and placed).

io.stdout:setvbuf("no")

function qv(...)
  local fields = {"QV"}
  for _, v in ipairs({...}) do fields[#fields + 1] = tostring(v) end
  print(table.concat(fields, "\t"))
end

function step(what) qv("step", what) end

kTrackName = "Quorvane"

function start_engine(rate)
  step("start the dummy engine")
  local backend = AudioEngine:set_backend("None (Dummy)", "", "")
  assert(backend and not backend:isnil(), "Ardour has no dummy backend")
  backend:set_device_name("Silence")
  backend:set_sample_rate(rate)
  assert(AudioEngine:start() == 0, "Ardour's engine did not start")
end

-- Lets the engine run a few cycles, so that parameter changes queued for the audio thread have
-- reached the plug-in before anything is saved or rendered.
function settle()
  assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 5000), "the engine ran no process cycle")
end

-- A new session with one stereo track and the plug-in on it; returns the plug-in's processor.
function new_session_with_plugin(dir, name, rate)
  step("create the session")
  assert(create_session(dir, name, rate), "could not create the session " .. dir)
  local tracks = Session:new_audio_track(2, 2, nil, 1, kTrackName, ARDOUR.PresentationInfo.max_order,
                                         ARDOUR.TrackMode.Normal, true, false)
  assert(tracks:size() == 1, "could not add a stereo track")
  step("add the plug-in")
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "Quorvane", ARDOUR.PluginType.VST3, "")
  assert(not proc:isnil(), "Quorvane is not among Ardour's VST3 plug-ins (no scan cache?)")
  assert(tracks:front():add_processor_by_index(proc, 0, nil, true) == 0, "the track refused the plug-in")
  return proc
end

function plugin_of(proc) return proc:to_insert():plugin(0) end

-- Sets Ardour's controls from arg[first], arg[first + 1], ...: Ardour's parameter index, then value.
function set_controls_from_args(proc, first)
  for i = first, #arg, 2 do
    assert(ARDOUR.LuaAPI.set_processor_param(proc, tonumber(arg[i]), tonumber(arg[i + 1])),
           "Ardour refused parameter " .. arg[i])
  end
end

-- Every parameter as Ardour lists it: "QV control <tag> <index> <label> <plug-in value> <control value>",
-- the value Ardour holds for the plug-in and the one its automation control (what its mixer strip
-- and generic editor show) holds.
function report_controls(proc, tag)
  local plugin = plugin_of(proc)
  local automatable = proc:to_automatable()
  for i = 0, plugin:parameter_count() - 1 do
    local control = automatable:automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
    qv("control", tag, i, plugin:parameter_label(i), ARDOUR.LuaAPI.get_processor_param(proc, i, true),
       control:isnil() and "none" or control:get_value())
  end
end

function save_snapshot(name)
  step("save " .. name)
  assert(Session:save_state(name, false, false, false, false, false) == 0, "could not save " .. name)
end

function finish()
  step("close the session")
  close_session()
  qv("done")
  quit()
end

-- Ardour 7.3's exporter damages Ardour's heap (with no plug-in on the track as well), and tearing
-- the session down after an export then aborts now and then, on a busy machine in one run of
-- three: after an export the engine is stopped and the tool left without closing the session.
function finish_after_export()
  step("stop the engine and leave")
  AudioEngine:stop(false)
  qv("done")
  os.exit(0)
end
