# The body of a FILTER program: ManPageFill.h.
add_library(qx57_manpagefill STATIC ${CMAKE_CURRENT_LIST_DIR}/ManPageFill.cpp)
target_include_directories(qx57_manpagefill PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qx57_manpagefill PUBLIC Qt6::Core)

# qx57_add_manpage(PAGE [FILTER TARGET]) installs the manual page PAGE (a
# source such as qx57.1 in the calling folder, with @PROJECT_VERSION@ and
# @QX57_RELEASE_DATE@ in its header) gzip'd, as Debian ships them. A FILTER
# program, built here, is run as `TARGET IN OUT` on the filled-in page first
# (qx57-sim-manpage puts in the fault words). -n keeps the name and time out
# of the gzip header, so that builds are reproducible.
function(qx57_add_manpage page)
    cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
    string(REGEX MATCH "[0-9]$" section "${page}")
    set(filled ${CMAKE_CURRENT_BINARY_DIR}/${page})
    if(ARG_FILTER)
        set(configured ${CMAKE_CURRENT_BINARY_DIR}/${page}.in)
        configure_file(${page} ${configured} @ONLY)
        add_custom_command(OUTPUT ${filled}
                           COMMAND ${ARG_FILTER} ${configured} ${filled}
                           DEPENDS ${ARG_FILTER} ${configured}
                           COMMENT "Filling in manual page ${page}")
    else()
        configure_file(${page} ${filled} @ONLY)
    endif()
    set(packed ${filled}.gz)
    add_custom_command(OUTPUT ${packed}
                       COMMAND gzip -9nc ${filled} > ${packed}
                       DEPENDS ${filled}
                       COMMENT "Packing manual page ${page}")
    add_custom_target(manpage_${page} ALL DEPENDS ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
