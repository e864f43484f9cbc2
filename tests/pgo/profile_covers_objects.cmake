# Checks that the profile-guided build found a profile for every object it
# compiled (cmake -P, with -DOBJECT_DIRS="dir1|dir2" -DPROFILE_DIR=...).
# GCC names a profile after the object file with its object directory
# stripped; should the instrumented and the optimised objects ever be named
# differently, zorbel-pgo would silently be built without its profile.
string(REPLACE "|" ";" dirs "${OBJECT_DIRS}")
set(missing "")
set(count 0)
foreach(dir ${dirs})
  file(GLOB_RECURSE objects RELATIVE ${dir} ${dir}/*.o)
  foreach(object ${objects})
    string(REGEX REPLACE "\\.o$" ".gcda" profile "${object}")
    string(REPLACE "/" "#" profile "${profile}")
    math(EXPR count "${count} + 1")
    if(NOT EXISTS ${PROFILE_DIR}/${profile})
      list(APPEND missing ${dir}/${object})
    endif()
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no objects of the profile-guided build in ${OBJECT_DIRS}")
endif()
if(missing)
  message(FATAL_ERROR "objects built without a profile: ${missing}")
endif()
message(STATUS "${count} objects, each with its profile")
