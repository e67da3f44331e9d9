# ./run without a display says so, and how to start under Xvfb, before it installs or builds
# anything; with a display, or asked for the usage or the version, it says nothing of the kind.
# The package query and CMake are stand-ins here that write into the script's log that they were
# called (CMake's stops the script).
#   cmake -DROOT=<repository> -DWORK=<folder> -P RunSaysNoDisplayFirst.cmake
foreach(variable ROOT WORK)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
set(stand_ins ${WORK}/stand-ins)
file(REMOVE_RECURSE ${stand_ins})
set(log ${WORK}/run.log)
file(WRITE ${stand_ins}/dpkg-query "#!/bin/sh\necho 'package query' >>${log}\nprintf 'install ok installed'\n")
file(WRITE ${stand_ins}/cmake "#!/bin/sh\necho 'cmake called' >>${log}\nexit 3\n")
file(CHMOD ${stand_ins}/dpkg-query ${stand_ins}/cmake PERMISSIONS OWNER_READ OWNER_EXECUTE)

# start(NAME SAYS ENVIRONMENT... -- ARGUMENTS...): SAYS is whether the no-display sentence comes,
# before anything is installed or built.
function(start name says)
  cmake_parse_arguments(Q "" "" "ENV;ARGS" ${ARGN})
  file(WRITE ${log} "")
  execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${Q_ENV} PATH=${stand_ins}:$ENV{PATH}
                          bash -c "bash \"$0\" \"$@\" >>${log} 2>&1" ${ROOT}/run ${Q_ARGS})
  file(READ ${log} output)
  if(NOT output MATCHES "package query.*cmake called")
    message(FATAL_ERROR "${name}: ./run did not go on to the install and the build:\n${output}")
  endif()
  string(FIND "${output}" "no display" said)
  string(FIND "${output}" "package query" installed)
  if(says AND (said EQUAL -1 OR said GREATER installed OR NOT output MATCHES "xvfb-run -s [^\n]*\\./run"))
    message(FATAL_ERROR "${name}: ./run did not say first that there is no display:\n${output}")
  elseif(NOT says AND NOT said EQUAL -1)
    message(FATAL_ERROR "${name}: ./run said there is no display:\n${output}")
  endif()
endfunction()

start(no_display ON)
start(no_display_with_a_photo ON ARGS photo.jpg)
start(x11 OFF ENV DISPLAY=:99)
start(wayland OFF ENV WAYLAND_DISPLAY=wayland-0)
start(offscreen OFF ENV QT_QPA_PLATFORM=offscreen)
start(usage OFF ARGS --help)
start(version OFF ARGS --version)
message(STATUS "./run says there is no display before it installs and builds")
