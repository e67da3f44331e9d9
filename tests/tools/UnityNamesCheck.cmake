# Two files of one batched library with the same file-local name: compiled in one batch without
# the check, the second silently takes the first's value; as a library of ours the build fails and
# names the pair; with a name of its own each file keeps its value.
# Then a table of what the check takes for a file's own name and what it leaves alone.
#   cmake -DROOT=<repository> -DWORK=<folder> -DCXX=<compiler> -DGENERATOR=<generator> -DPYTHON=<python3>
#         -P UnityNamesCheck.cmake
foreach(variable ROOT WORK CXX GENERATOR PYTHON)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not given")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
set(source ${WORK}/source)

# The first file's constant is in the library's namespace, the second's in the global anonymous
# namespace: inside the library's namespace the first is found before the second's own.
file(WRITE ${source}/First.cpp [[
namespace fixture {
namespace {
constexpr int kStep = 1;
}
int firstStep() { return kStep; }
}  // namespace fixture
]])
file(WRITE ${source}/SecondSame.cpp [[
namespace {
constexpr int kStep = 2;
}
namespace fixture {
int secondStep() { return kStep; }
}  // namespace fixture
]])
file(WRITE ${source}/SecondOwn.cpp [[
namespace {
constexpr int kSecondStep = 2;
}
namespace fixture {
int secondStep() { return kSecondStep; }
}  // namespace fixture
]])
file(WRITE ${source}/Main.cpp [[
#include <cstdio>
namespace fixture {
int firstStep();
int secondStep();
}  // namespace fixture
int main() { std::printf("steps %d %d\n", fixture::firstStep(), fixture::secondStep()); }
]])
file(WRITE ${source}/CMakeLists.txt [[
cmake_minimum_required(VERSION 3.25)
project(UnityNamesFixture CXX)
set(CMAKE_CXX_STANDARD 20)
if(OURS)
  include(${ROOT}/cmake/QuilloraTarget.cmake)
  quillora_library(fixture SOURCES First.cpp ${SECOND})
else()
  add_library(fixture STATIC First.cpp ${SECOND})
  set_target_properties(fixture PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endif()
add_executable(steps Main.cpp)
target_link_libraries(steps PRIVATE fixture)
]])

# build(NAME OUT_RESULT OUT_OUTPUT ARGS...): configures and builds the fixture in its own folder.
function(build name out_result out_output)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${WORK}/${name} -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${CXX} -DROOT=${ROOT} -DQUILLORA_PCH=OFF ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fixture ${name} does not configure:\n${output}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/${name}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

function(steps name expected)
  execute_process(COMMAND ${WORK}/${name}/steps OUTPUT_VARIABLE output RESULT_VARIABLE result)
  if(NOT output STREQUAL "steps ${expected}\n")
    message(FATAL_ERROR "the fixture ${name} printed '${output}' (${result}), not 'steps ${expected}'")
  endif()
endfunction()

# The collision is a silent one: one batch of plain CMake compiles it, and the second file's step
# is the first's.
build(plain result output -DSECOND=SecondSame.cpp)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the plain batch did not compile:\n${output}")
endif()
steps(plain "1 1")

build(ours result output -DSECOND=SecondSame.cpp -DOURS=ON)
if(result EQUAL 0)
  message(FATAL_ERROR "a batched library of ours built with a file-local name held by two of its files")
endif()
if(NOT output MATCHES "the file-local name kStep is held by First.cpp, SecondSame.cpp")
  message(FATAL_ERROR "the failed build does not name the collision:\n${output}")
endif()

build(own result output -DSECOND=SecondOwn.cpp -DOURS=ON)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a batched library of ours whose files hold names of their own did not build:\n${output}")
endif()
steps(own "1 2")
# pair(NAME COLLIDES FIRST SECOND): two files' text; whether the check finds a name they share.
function(pair name collides first second)
  set(folder ${WORK}/pairs/${name})
  file(WRITE ${folder}/A.cpp "${first}")
  file(WRITE ${folder}/B.cpp "${second}")
  execute_process(COMMAND ${PYTHON} ${ROOT}/cmake/CheckUnityNames.py --stamp ${folder}/stamp --library ${name}
                          ${folder}/A.cpp ${folder}/B.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE output)
  if(collides AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the check found no name the two files share")
  elseif(NOT collides AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check found a shared name where there is none:\n${output}")
  endif()
endfunction()
pair(overload ON [[namespace { int scale(int v) { return v; } }]]
                 [[namespace ui { namespace { double scale(double v) { return v * 2; } } }]])
pair(static_function ON [[static int clamp01(int v) { return v; }]] [[namespace { int clamp01(int v); } ]])
pair(const_at_namespace_scope ON [[namespace ui { const double kLine = 1; }]] [[constexpr double kLine = 2;]])
pair(enumerator ON [[namespace { enum Mode { kIdle, kBusy }; }]] [[namespace { constexpr int kBusy = 3; }]])
pair(type ON [[namespace { struct Row { int a; }; }]] [[namespace { using Row = int; }]])
pair(templated ON [[namespace { template <class T> T twice(T v) { return v + v; } }]]
                  [[namespace { int twice(int v) { return 2 * v; } }]])
pair(macro ON "#define STEP 4\nint first() { return STEP; }\n" "int second(int STEP) { return STEP; }\n")
pair(undefined_macro OFF "#define STEP 4\nint first() { return STEP; }\n#undef STEP\n"
                         "int second(int STEP) { return STEP; }\n")
pair(locals OFF [[int first() { const int k = 1; struct Row { int a; }; return k; }]]
                [[int second() { const int k = 2; return k; }]])
pair(members OFF [[namespace ui { struct View { static const int kSide = 1; void draw(); }; void View::draw() {} }]]
                 [[namespace ui { struct Button { static const int kSide = 2; void draw(); }; void Button::draw() {} }]])
pair(using_declarations OFF [[#include <algorithm>\nnamespace { using std::min; }]]
                            [[#include <algorithm>\nnamespace { using std::min; }]])
pair(extern_constants OFF [[namespace ui { extern const int kShared; }]] [[namespace ui { extern const int kShared; }]])
pair(own_names OFF [[namespace { constexpr int kFirst = 1; int first() { return kFirst; } }]]
                   [[namespace { constexpr int kSecond = 2; int second() { return kSecond; } }]])
pair(strings_and_comments OFF [[namespace { const char* kFirst = "constexpr int kShared = 1;"; }  // static int kShared;]]
                              [[namespace { /* const int kShared = 2; */ const char* kSecond = "kShared"; }]])

message(STATUS "the same file-local name in two batched files fails the build; names of their own keep their values")
