# SPDX-License-Identifier: MIT
# The package's time stamps come from the last commit also in a checkout
# that another user owns, as a CI runner's checkout is when root builds
# it: git refuses to read such a repository unless told it is safe.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGIT=... -P this   (as root)
set(repository ${WORK_DIR}/checkout)
file(REMOVE_RECURSE ${repository})
file(MAKE_DIRECTORY ${repository}/packaging)
file(COPY ${SOURCE_DIR}/packaging/changelog DESTINATION ${repository}/packaging)
# No global git settings of the machine's (a safe.directory there would
# hide the fault).
set(ENV{GIT_CONFIG_GLOBAL} /dev/null)
set(ENV{GIT_CONFIG_NOSYSTEM} 1)
set(ENV{GIT_COMMITTER_DATE} "2001-02-03T04:05:06Z")
set(ENV{GIT_AUTHOR_DATE} "2001-02-03T04:05:06Z")
foreach(step "init -q" "add packaging/changelog"
        "-c user.name=Test -c user.email=test@example.invalid commit -q -m commit")
  separate_arguments(arguments UNIX_COMMAND "${step}")
  execute_process(COMMAND ${GIT} ${arguments} WORKING_DIRECTORY ${repository} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ${step} failed")
  endif()
endforeach()
execute_process(COMMAND chown -R nobody ${repository} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot give the checkout to another user")
endif()
unset(ENV{SOURCE_DATE_EPOCH})
set(ZEMBROLT_SOURCE_DIR ${repository})
include(${SOURCE_DIR}/packaging/Reproducible.cmake)
file(REMOVE_RECURSE ${repository})
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "981173106")
  message(FATAL_ERROR "time stamps of $ENV{SOURCE_DATE_EPOCH} in a checkout owned by another "
                      "user, where the commit's 981173106 belongs")
endif()
