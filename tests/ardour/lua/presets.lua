-- Arguments: session folder, session name, sample rate, then for each factory preset slot the
-- values that Ardour's controls 1, 2, ... are set to before that preset is loaded. Each preset is
-- found by Ardour's own identifier and loaded through Ardour's preset loading; the controls are
-- reported and the session saved as the snapshot "preset-<slot>".

local dir, name, rate = arg[1], arg[2], tonumber(arg[3])
start_engine(rate)
local proc = new_session_with_plugin(dir, name, rate)
local plugin = plugin_of(proc)
local controls = plugin:parameter_count() - 1
local slots = (#arg - 3) // controls
for slot = 0, slots - 1 do
  step("set the controls before preset " .. slot)
  for i = 1, controls do
    ARDOUR.LuaAPI.set_processor_param(proc, i, tonumber(arg[3 + slot * controls + i]))
  end
  settle()
  local preset = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", plugin:unique_id(), slot))
  assert(preset and preset.valid, "Ardour lists no factory preset " .. slot)
  step("load preset " .. preset.label)
  qv("loaded", slot, preset.label, plugin:load_preset(preset))
  settle()
  report_controls(proc, slot)
  save_snapshot("preset-" .. slot)
end
local beyond = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", plugin:unique_id(), slots))
qv("beyond", beyond ~= nil and beyond.valid)
finish()
