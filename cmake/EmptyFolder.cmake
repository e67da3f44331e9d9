# cmake -DFOLDER=PATH -DMAKE=ON|OFF -P EmptyFolder.cmake: removes the folder with all it holds and,
# with MAKE, makes it again empty (the test run's program cache, cmake/QuilloraTarget.cmake).
if(NOT FOLDER MATCHES "/test-programs$")
  message(FATAL_ERROR "not the run's program cache: ${FOLDER}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
if(MAKE)
  file(MAKE_DIRECTORY "${FOLDER}")
endif()
