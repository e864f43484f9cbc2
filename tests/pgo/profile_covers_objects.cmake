# Checks that the profile-guided build finds the profile it was trained for
# (cmake -P, with -DOBJECT_DIRS="dir1|dir2" -DPROFILE_DIR=...). GCC names a
# profile after the object file with its object directory stripped; should
# the instrumented and the optimised objects ever be named differently,
# zorbel-pgo would silently be built without its profile. Every profile the
# training left must therefore name an object of the optimised build. (An
# object without functions, holding only data, gets no profile at all.)
string(REPLACE "|" ";" dirs "${OBJECT_DIRS}")
set(names "")
foreach(dir ${dirs})
  file(GLOB_RECURSE objects RELATIVE ${dir} ${dir}/*.o)
  foreach(object ${objects})
    string(REGEX REPLACE "\\.o$" ".gcda" profile "${object}")
    string(REPLACE "/" "#" profile "${profile}")
    list(APPEND names ${profile})
  endforeach()
endforeach()
file(GLOB profiles RELATIVE ${PROFILE_DIR} ${PROFILE_DIR}/*.gcda)
if(NOT profiles)
  message(FATAL_ERROR "the training left no profile in ${PROFILE_DIR}")
endif()
set(unused "")
foreach(profile ${profiles})
  list(FIND names ${profile} found)
  if(found EQUAL -1)
    list(APPEND unused ${profile})
  endif()
endforeach()
if(unused)
  message(FATAL_ERROR "profiles that no object of zorbel-pgo uses: ${unused}")
endif()
list(LENGTH profiles count)
message(STATUS "all ${count} profiles are used by the optimised objects")
