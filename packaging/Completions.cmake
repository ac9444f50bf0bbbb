# vyn-convert's shell completions. The built vyn-convert writes them from its option table
# (--completion=bash|zsh|fish), so they always offer the options that this build reads; they are
# installed where bash-completion, zsh and fish look for a command's completions.

set(vyn_completions_dir ${VYN_PACKAGING_BINARY_DIR}/completions)
set(vyn_completions "")
foreach(entry "bash;vyn-convert;bash-completion/completions"
              "zsh;_vyn-convert;zsh/vendor-completions"
              "fish;vyn-convert.fish;fish/vendor_completions.d")
    list(GET entry 0 shell)
    list(GET entry 1 name)
    list(GET entry 2 folder)
    set(script ${vyn_completions_dir}/${shell}/${name})
    add_custom_command(OUTPUT ${script}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${vyn_completions_dir}/${shell}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:vyn-convert> -DSHELL_NAME=${shell}
                -DOUTPUT=${script} -P ${VYN_PACKAGING_DIR}/WriteCompletion.cmake
        DEPENDS vyn-convert ${VYN_PACKAGING_DIR}/WriteCompletion.cmake
        COMMENT "Writing the ${shell} completion of vyn-convert"
        VERBATIM)
    list(APPEND vyn_completions ${script})
    install(FILES ${script} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder})
endforeach()
add_custom_target(vyn_completions ALL DEPENDS ${vyn_completions})
