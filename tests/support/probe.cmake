# zarvik_use_settings_probe(TEST): lets a test run zarvik_settings_probe, a process of its own
# that uses the settings store (support/probe.h).
function(zarvik_use_settings_probe test)
    add_dependencies(${test} zarvik_settings_probe)
    target_compile_definitions(${test} PRIVATE
        ZARVIK_SETTINGS_PROBE="$<TARGET_FILE:zarvik_settings_probe>")
endfunction()
