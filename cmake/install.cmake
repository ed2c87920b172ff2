# What `cmake --install` puts under a prefix, the version header, and the Debian package.
# Included from the top-level CMakeLists.txt before the subsystems, so that the compile option
# below reaches every target; the install rules run at the end of the top folder, once the
# targets they name exist.

# The version of project(), for programs that print it: link blockbench_version and include
# "blockbench_version.h".
configure_file(${CMAKE_CURRENT_LIST_DIR}/blockbench_version.h.in
               ${PROJECT_BINARY_DIR}/generated/blockbench_version.h @ONLY)
add_library(blockbench_version INTERFACE)
target_include_directories(blockbench_version INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The debug information would otherwise name the build folder (the compiler's working folder and
# the generated sources), so installed files would still carry the build tree's path.
add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# Installed folders get 0755 whatever the umask, as a package needs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs `source` gzipped into `destination` (under the prefix), as Debian wants man pages and the
# changelog: -n leaves out the name and time, so that the same source gives the same bytes.
function(blockbench_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  # The folder as install() makes folders (0755); the file 0644 whatever the umask.
  install(DIRECTORY DESTINATION ${destination})
  install(CODE "
    set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}.gz\")
    message(STATUS \"Installing: \${file}\")
    execute_process(COMMAND gzip -9n -c \"${source}\" OUTPUT_FILE \"\${file}\" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR \"gzip failed on ${source}\")
    endif()
    file(CHMOD \"\${file}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
endfunction()

function(blockbench_install_rules)
  set(data ${PROJECT_SOURCE_DIR}/packaging)
  install(TARGETS blockbench-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(TARGET blockbench)
    install(TARGETS blockbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${data}/blockbench.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${data}/blockbench.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    blockbench_install_gzipped(${data}/blockbench.1 ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  # A private folder: the library is opened only by these programs, through their run path, and
  # stays out of the system's library search.
  set_target_properties(quicklz PROPERTIES INSTALL_RPATH "")
  install(TARGETS quicklz LIBRARY DESTINATION ${BLOCKBENCH_INSTALL_LIBDIR})
  blockbench_install_gzipped(${data}/blockbench-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${data}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/blockbench)
  blockbench_install_gzipped(${data}/changelog ${CMAKE_INSTALL_DATADIR}/doc/blockbench)
  install(FILES ${data}/blockbench-cli.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME blockbench-cli)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL blockbench_install_rules)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
