# Puts the DLLs the cross-built programs load beside them in the build's
# bin/ (Qt's, the MinGW runtime's, Qt's platform, style and SQL driver
# plugins), so that they run there under Wine as they would from an
# unpacked zip.
get_target_property(qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
get_filename_component(qt_prefix ${qt_bin} DIRECTORY)
file(GLOB qt_dlls ${qt_bin}/*.dll)
set(mingw_dlls)
foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND mingw_dlls ${found})
endforeach()
set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
add_custom_target(windows_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bin}/platforms ${bin}/styles ${bin}/sqldrivers
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${qt_dlls} ${mingw_dlls} ${bin}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${qt_prefix}/plugins/platforms ${bin}/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${qt_prefix}/plugins/styles ${bin}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${qt_prefix}/plugins/sqldrivers ${bin}/sqldrivers
    COMMENT "Putting the Qt and MinGW DLLs beside the programs")
