# qx57_add_manpage(PAGE) installs the manual page PAGE (a source such as
# qx57.1 in the calling folder, with @PROJECT_VERSION@ and
# @QX57_RELEASE_DATE@ in its header) gzip'd, as Debian ships them. -n keeps
# the name and time out of the gzip header, so that builds are reproducible.
function(qx57_add_manpage page)
    string(REGEX MATCH "[0-9]$" section "${page}")
    set(filled ${CMAKE_CURRENT_BINARY_DIR}/${page})
    configure_file(${page} ${filled} @ONLY)
    set(packed ${filled}.gz)
    add_custom_command(OUTPUT ${packed}
                       COMMAND gzip -9nc ${filled} > ${packed}
                       DEPENDS ${filled}
                       COMMENT "Packing manual page ${page}")
    add_custom_target(manpage_${page} ALL DEPENDS ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
