# Shared compile settings for every Quillora target.
function(quillora_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(QUILLORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # GCC 12's optimiser reports an overlap (-Wrestrict) inside the standard library's own string
  # code wherever a literal goes before a temporary string ("\n" + text()), in correct code (GCC
  # bug 105329; two lines show it, at -O3): off for that compiler's Release builds alone.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict>)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# LLVM's linker links a test program in a fifth of the time of the default one (with 140 test
# programs, about a tenth of the whole build).
option(QUILLORA_LLD "Link with LLVM's lld when the compiler can" ON)
if(QUILLORA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QUILLORA_HAS_LLD)
  if(QUILLORA_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A program takes only what it uses of a library: each function and variable is compiled into a
# section of its own and the linker drops those that nothing of the program reaches. A batch of
# files is one object, so without this a program that uses one file of a batch links all of them
# and what they use, and loads every shared library that any of them calls (the test pattern, which
# draws through the graphics layer and writes a PNG: 171 libraries at its start, 7.9 MB); lld loads
# only the libraries that the code kept calls (-Wl,--as-needed, GCC's default here). The sanitizer
# and fuzzing builds keep whole objects.
if(NOT QUILLORA_SANITIZE AND NOT QUILLORA_FUZZ)
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
endif()

if(QUILLORA_SANITIZE STREQUAL "thread")
  # ThreadSanitizer: every library of ours and every test program instrumented; the system's
  # libraries are not (cmake/ThreadSuppressions.cpp names the reports that only pass through them).
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_options(-Wno-maybe-uninitialized -Wno-tsan)
elseif(QUILLORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis gives false "maybe uninitialized" reports inside the standard library
  # (std::regex, std::function) once the sanitizers instrument the code.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

if(QUILLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILLORA_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Every library carries the coverage hooks; only the fuzz programs link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

# Batched compiling of the libraries: CMake compiles a library's files eight at a time, each batch
# one compile that includes them in turn, so the headers they share (the standard library's, Qt's,
# our engine's) are read and their templates made once a batch instead of once a file. Parsing is
# most of a library file's compile (70 % of an engine file's), so the batches take about a third of
# the processor time the files took one by one (the engine's 49 files: 157 s of processor time
# alone, 49 s in batches). A file-local name or a macro that two batched files of a library hold
# fails the build (quillora_check_unity_names below); a file whose names collide so is given names
# of its own, or compiled alone (QUILLORA_UNITY_APART). -DQUILLORA_UNITY=OFF compiles every file
# alone, which shows a file that leans on another's includes; the count of process-wide state
# (QUILLORA_PROCESS_STATE_TEST) reads the files one by one and turns the batches off.
option(QUILLORA_UNITY "Compile the libraries' files in batches that share their headers" ON)
set(QUILLORA_UNITY_BATCH 8 CACHE STRING "Files of a library compiled together in one batch")
if(QUILLORA_PROCESS_STATE_TEST)
  set(QUILLORA_UNITY OFF)
endif()
# The library files compiled alone, below the top of the checkout: each holds a name of its own
# (in its anonymous namespace) that a file of the same library holds too (a table's row type, a
# constant or a helper of the same name), or a name that Qt's keyword macros (emit) from a
# neighbour would change, or a class holding a type of its anonymous namespace (which GCC reports
# once the file is included into a batch: -Wsubobject-linkage). Of each pair every file but one is
# listed. A new file whose file-local name another batched file of its library holds fails the
# build (cmake/CheckUnityNames.py) until the name is made its own, shared from a header, or the
# file is listed here.
set(QUILLORA_UNITY_APART
  app/SettingsView.cpp app/screens/HelpViewController.cpp
  engine/ColorAdjustmentStage.cpp engine/passes/Quantization.cpp engine/passes/Shock.cpp
  media/MovieFile.cpp media/QuickTimeBoxes.cpp media/RealTimeVideoRecorder.cpp media/VideoUtility.cpp
  parameters/ParameterVocabulary.cpp platform/dispatch/Queue.cpp render_view/TuningText.cpp shaders/ToneQuantization.cpp
  ui/AnimationUtility.cpp ui/DragDrop.cpp)

# quillora_check_unity_names(TARGET SOURCES...): TARGET's files compile only once no two of its
# batched SOURCES hold the same file-local name or one uses another's macro, whatever batch each
# falls in (a collision that compiles takes a neighbour's value without a word).
if(QUILLORA_UNITY)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
set(QUILLORA_UNITY_NAMES_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckUnityNames.py)
function(quillora_check_unity_names target)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity-names)
  add_custom_command(OUTPUT ${stamp}
    COMMAND Python3::Interpreter ${QUILLORA_UNITY_NAMES_CHECK} --stamp ${stamp} --library ${target}
            --root ${PROJECT_SOURCE_DIR} ${ARGN}
    DEPENDS ${ARGN} ${QUILLORA_UNITY_NAMES_CHECK}
    COMMENT "Checking the file-local names of ${target}'s batches" VERBATIM)
  add_custom_target(${target}_unity_names DEPENDS ${stamp})
  add_dependencies(${target} ${target}_unity_names)
endfunction()

# quillora_library(NAME SOURCES... [DEPS ...]): one static library per folder.
function(quillora_library name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS" ${ARGN})
  if(Q_SOURCES)
    add_library(${name} STATIC ${Q_SOURCES})
    quillora_settings(${name})
    if(QUILLORA_UNITY)
      set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUILLORA_UNITY_BATCH})
      set(batched "")
      foreach(source ${Q_SOURCES})
        get_filename_component(absolute ${source} ABSOLUTE)
        file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${absolute})
        if(path IN_LIST QUILLORA_UNITY_APART)
          set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        elseif(absolute MATCHES "\\.cpp$")
          list(APPEND batched ${absolute})
        endif()
      endforeach()
      quillora_check_unity_names(${name} ${batched})
    endif()
    target_link_libraries(${name} PUBLIC ${Q_DEPS})
    quillora_pch(${name} lib)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${Q_DEPS})
  endif()
endfunction()

# What every test program carries, compiled once: the environment the tests need and, in the
# sanitizer build, the leak suppressions (objects, so they are linked whole).
function(quillora_test_environment)
  if(TARGET quillora_test_environment)
    return()
  endif()
  add_library(quillora_test_environment OBJECT ${PROJECT_SOURCE_DIR}/cmake/TestEnvironment.cpp)
  if(QUILLORA_SANITIZE STREQUAL "thread")
    target_sources(quillora_test_environment PRIVATE ${PROJECT_SOURCE_DIR}/cmake/ThreadSuppressions.cpp)
  elseif(QUILLORA_SANITIZE)
    target_sources(quillora_test_environment PRIVATE ${PROJECT_SOURCE_DIR}/cmake/LeakSuppressions.cpp)
  endif()
  quillora_settings(quillora_test_environment)
endfunction()

# Precompiled headers: the system headers our files share (the standard library, Qt's Core, Gui
# and Widgets, and GoogleTest for the tests; cmake/precompiled/) are compiled once for the
# libraries and programs on Qt Widgets, once for the test programs and once for the test folders'
# helpers, instead of once per file: a third to a half of what compiling a file on Qt took. GCC takes a precompiled header only where it was made with the
# same settings: the same warnings, optimisation and position-independent code, and each macro it
# was made with defined alike. So each is made by a target that has only what every target using
# it has: one for the files on Qt (Qt's -fPIC and QT_NO_DEBUG, without the QT_<MODULE>_LIB of each
# module) and one for the others, for the libraries and for the tests (unoptimised). A header made
# with other settings is refused with an error (-Winvalid-pch with -Werror), never skipped
# silently. -DQUILLORA_PCH=OFF compiles every file from its own includes alone.
option(QUILLORA_PCH "Precompile the system headers shared by the libraries and by the test programs" ON)
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(QUILLORA_PCH OFF)
endif()

# quillora_pch_host(NAME HEADER KIND [QT]): an object library that only makes HEADER's precompiled
# form, with the settings of a library's file (KIND lib), a test file's (test, unoptimised) or a
# test folder's helpers' (support, optimised as the libraries).
function(quillora_pch_host name header kind)
  cmake_parse_arguments(Q "QT" "" "" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled/Host.cpp)
  quillora_settings(${name})
  if(kind STREQUAL "test")
    target_compile_options(${name} PRIVATE -O0)
  endif()
  if(NOT kind STREQUAL "lib")
    target_link_libraries(${name} PRIVATE GTest::gtest)
  endif()
  if(Q_QT)
    foreach(module Core Gui Widgets)
      target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS>)
    target_compile_definitions(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  endif()
  target_precompile_headers(${name} PRIVATE ${header})
endfunction()

# quillora_reaches(OUT TARGET PATTERN): whether TARGET compiles with the settings of a library whose
# name matches PATTERN (^Qt6:: for Qt's), that is, whether such a library is among its link
# libraries or the usage requirements they pass on (a library linked privately into a static one
# passes on no compile settings: $<LINK_ONLY:...>).
function(quillora_reaches out target pattern)
  set(pending "")
  get_target_property(direct ${target} LINK_LIBRARIES)
  if(direct)
    list(APPEND pending ${direct})
  endif()
  set(seen "")
  set(found OFF)
  while(pending AND NOT found)
    list(POP_FRONT pending item)
    if(item MATCHES "${pattern}")
      set(found ON)
    elseif(item MATCHES "^\\$<" OR item IN_LIST seen OR NOT TARGET ${item})
      continue()
    else()
      list(APPEND seen ${item})
      get_target_property(passed ${item} INTERFACE_LINK_LIBRARIES)
      if(passed)
        list(APPEND pending ${passed})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# quillora_use_pch(TARGET KIND): TARGET's files start from the precompiled headers of KIND (lib,
# test or support) that fit its settings, made the first time they are asked for. Called at the
# end of the top folder (cmake_language(DEFER)), once every folder has linked into its targets
# what it links. Of the libraries and programs (KIND lib) only those on Qt Widgets take one: a
# library's file that includes no Qt header must not see Qt's macros (emit, signals), and for the
# standard headers alone it saves little while GCC 12 then reports inside the standard library's
# string code a warning of its optimiser that it keeps quiet without it (-Warray-bounds).
function(quillora_use_pch target kind)
  quillora_reaches(qt ${target} "^Qt6::")
  if(kind STREQUAL "lib")
    quillora_reaches(widgets ${target} "^Qt6::Widgets$")
    if(NOT widgets)
      return()
    endif()
  endif()
  set(host quillora_${kind}_pch)
  set(header ${PROJECT_SOURCE_DIR}/cmake/precompiled/Standard.h)
  set(options "")
  if(NOT kind STREQUAL "lib")
    set(header ${PROJECT_SOURCE_DIR}/cmake/precompiled/Test.h)
  endif()
  if(qt)
    set(host ${host}_qt)
    string(REPLACE "Standard.h" "Qt.h" header ${header})
    string(REPLACE "Test.h" "TestQt.h" header ${header})
    list(APPEND options QT)
  endif()
  if(NOT TARGET ${host})
    quillora_pch_host(${host} ${header} ${kind} ${options})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# quillora_pch(TARGET KIND): gives TARGET its precompiled headers once the project is read.
function(quillora_pch target kind)
  if(QUILLORA_PCH)
    # A deferred call reads its arguments when it runs: the target's name is written into it now.
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL quillora_use_pch [[${target}]] ${kind})")
  endif()
endfunction()

# quillora_test_program(TARGET): what every test program's own files are compiled with.
function(quillora_test_program target)
  quillora_settings(${target})
  # A test file is mostly GoogleTest and Qt macros around calls into the optimised libraries:
  # unoptimised, it compiles in half the time and runs as fast where it matters.
  target_compile_options(${target} PRIVATE -O0)
  quillora_pch(${target} test)
endfunction()

# quillora_test(NAME SOURCES... DEPS ...): one GoogleTest executable, each case a CTest test.
function(quillora_test name)
  cmake_parse_arguments(Q "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${Q_SOURCES})
  quillora_test_program(${name})
  target_link_libraries(${name} PRIVATE quillora_test_environment ${Q_DEPS} GTest::gtest GTest::gtest_main)
  # The environment the tests need is set by TestEnvironment.cpp inside each program: a list of
  # variables given here would be split at its ';' by the discovery script.
  set(properties "")
  if(Q_LABELS)
    list(APPEND properties LABELS "${Q_LABELS}")
  endif()
  if(name IN_LIST QUILLORA_LONG_TESTS)
    list(APPEND properties COST 20)
  endif()
  if(name IN_LIST QUILLORA_PROGRAM_CACHE_TESTS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/TestProgramCache.cpp)
  endif()
  if(name IN_LIST QUILLORA_UNOPTIMISED_PROGRAM_TESTS)
    target_compile_definitions(${name} PRIVATE QUILLORA_TEST_PROGRAMS_UNOPTIMISED=1)
  endif()
  if(name IN_LIST QUILLORA_PROGRAM_CACHE_TESTS OR name IN_LIST QUILLORA_RUN_PROGRAM_CACHE_TESTS)
    list(APPEND properties ${QUILLORA_RUN_PROGRAM_CACHE_PROPERTIES})
  endif()
  if(QUILLORA_SANITIZE STREQUAL "thread" AND name IN_LIST QUILLORA_THREAD_SANITIZER_LEFT_OUT)
    return()
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# The programs with cases that run ten seconds or more on two cores. ctest starts the costliest
# tests first; before it has timed a run of its own (a fresh build) it goes by this, so that no
# long case is left running alone at the end of a parallel run.
set(QUILLORA_LONG_TESTS
  test_app_EditScreenTest test_app_LooksPreparedTest test_engine_ColorPassesTest test_engine_LineBoilTest test_engine_LinePassesTest
  test_engine_ProgramRebuildTest test_render_view_GraphicsViewTest test_render_view_VideoRenderTest
  test_render_view_VideoSegmentsTest test_render_view_LookHistoryTest test_styles_ProgramKeysTest test_styles_LookTexturesTest test_styles_LookWarmUpTest test_styles_LooksGuardTest
  test_styles_ProgramWarmerTest test_styles_VariantsRenderTest test_styles_ResultKeysTest
  test_roads_OpenRoadTest test_roads_SaveRoadTest test_roads_ShareRoadTest test_roads_LibraryRoadTest
  test_roads_CameraRoadTest test_roads_LivePhotoRoadTest test_styles_WarmUpApartTest test_app_KeyboardTest
  test_render_view_GraphicsViewWidgetTest test_app_EditPickerResetTest test_styles_LookPassCountsTest
  test_library_OtherProgramsSidecarTest)

# The sweeps that draw every look and variant on the test thread alone: the ThreadSanitizer build
# builds them but does not run them (they start no thread of ours; the warm-ups and the render
# view's tests run the same drawing on threads).
set(QUILLORA_THREAD_SANITIZER_LEFT_OUT
  test_styles_LooksGuardTest test_styles_VariantsRenderTest test_styles_LooksRenderTest test_styles_LooksOnDrivers
  test_styles_ResultKeysTest test_styles_SettableParametersTest)

# The programs whose cases make the same programs again on other engines: each process takes the
# run's program cache (cmake/TestProgramCache.cpp), never a folder the caller named. Not for
# programs that test what the app does when the cache is on or off (the warm-up of looks runs only
# with it on), nor for a test that needs the cache on and empty whatever the caller's environment
# (the edit screen's sign that the looks are being prepared makes its own).
set(QUILLORA_PROGRAM_CACHE_TESTS
  test_engine_ColorPassesTest test_engine_LineBoilTest test_engine_LinePassesTest test_engine_ProgramRebuildTest
  test_render_view_GraphicsViewTest test_render_view_VideoRenderTest test_render_view_VideoSegmentsTest
  test_render_view_LookHistoryTest test_styles_LookTexturesTest test_styles_ProgramKeysTest)

# The sweeps of tests/styles that draw every look and variant with the programs they share: each
# process takes the run's program cache (tests/styles/support/EngineTarget.h, useRunProgramCache).
# The warm-ups' programs are not among them: they count and empty their caches, each its own.
set(QUILLORA_RUN_PROGRAM_CACHE_TESTS
  test_styles_LooksGuardTest test_styles_VariantsRenderTest test_styles_ResultKeysTest test_styles_ResultSharingTest
  test_styles_LineInputSharingTest test_styles_SettableParametersTest)

# The programs whose programs are compiled without the compiler's optimising passes: their checks
# compare pictures they draw themselves, which the passes do not change, and most of their time is
# the compiling (cmake/TestProgramCache.cpp).
set(QUILLORA_UNOPTIMISED_PROGRAM_TESTS test_render_view_LookHistoryTest)

# One program cache for the whole test run, shared by the processes of the programs above and of
# QUILLORA_PROGRAM_CACHE_TESTS (tests/support/ProgramCache.h): a program the sweeps share is
# compiled once per run instead of once per process. The run's first test empties it, so nothing
# of an earlier run is read back, and its last removes it.
set(QUILLORA_RUN_PROGRAM_CACHE ${CMAKE_BINARY_DIR}/test-programs)
set(QUILLORA_RUN_PROGRAM_CACHE_PROPERTIES
  FIXTURES_REQUIRED quillora_run_programs ENVIRONMENT QUILLORA_TEST_PROGRAMS=${QUILLORA_RUN_PROGRAM_CACHE})
function(quillora_run_program_cache_fixture)
  if(TEST program_cache_made_empty)
    return()
  endif()
  add_test(NAME program_cache_made_empty
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${QUILLORA_RUN_PROGRAM_CACHE} -DMAKE=ON -P ${PROJECT_SOURCE_DIR}/cmake/EmptyFolder.cmake)
  add_test(NAME program_cache_removed
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${QUILLORA_RUN_PROGRAM_CACHE} -DMAKE=OFF -P ${PROJECT_SOURCE_DIR}/cmake/EmptyFolder.cmake)
  set_tests_properties(program_cache_made_empty PROPERTIES FIXTURES_SETUP quillora_run_programs)
  set_tests_properties(program_cache_removed PROPERTIES FIXTURES_CLEANUP quillora_run_programs)
endfunction()

# quillora_folder(NAME DEPS ...): the folder's one library, made of every .cpp below it.
function(quillora_folder name)
  cmake_parse_arguments(Q "" "" "DEPS;EXCLUDE" ${ARGN})
  # The patterns match paths below the folder, so a checkout whose own path holds one of them
  # (a clone in a folder named "screens") keeps its sources.
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(TRANSFORM sources PREPEND /)
  foreach(pattern ${Q_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR})
  quillora_library(${name} SOURCES ${sources} DEPS ${Q_DEPS})
endfunction()

# quillora_folder_tests(PREFIX DEPS ...): every *Test.cpp in this folder becomes its own test
# executable PREFIX_<file name>, so one broken file never stops the others from building.
function(quillora_folder_tests prefix)
  cmake_parse_arguments(Q "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  # The folder's helpers are compiled once and linked into each of its test programs.
  set(support "")
  if(helpers)
    set(support ${prefix}_support)
    add_library(${support} OBJECT ${helpers})
    quillora_settings(${support})
    target_link_libraries(${support} PUBLIC ${Q_DEPS} GTest::gtest)
    quillora_pch(${support} support)
  endif()
  foreach(test ${tests})
    get_filename_component(stem ${test} NAME_WE)
    quillora_test(${prefix}_${stem} SOURCES ${test} DEPS ${support} ${Q_DEPS} LABELS ${Q_LABELS})
  endforeach()
endfunction()
