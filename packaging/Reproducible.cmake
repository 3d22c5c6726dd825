# SPDX-License-Identifier: MIT
# Run by cpack before it makes the package: every time stamp in it (the
# files', the archives', the ar members') becomes SOURCE_DATE_EPOCH, which
# CPack honours. Unless the caller has set it, that is the time of the last
# commit, and outside a git checkout the date of the changelog's latest
# entry, so that two builds of the same sources agree whenever they run.
# What CPack still takes from the caller is the umask, in the modes of the
# package's folders and of its three ar members: make deb packs under umask
# 022.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  find_program(ZEMBROLT_GIT git)
  if(ZEMBROLT_GIT AND EXISTS "${ZEMBROLT_SOURCE_DIR}/.git")
    # A checkout owned by another user (a CI runner's, as root) is still read.
    execute_process(COMMAND ${ZEMBROLT_GIT} -c safe.directory=* -C "${ZEMBROLT_SOURCE_DIR}"
                            log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    file(STRINGS "${ZEMBROLT_SOURCE_DIR}/packaging/changelog" signatures REGEX "^ -- ")
    list(GET signatures 0 latest)
    string(REGEX REPLACE "^.*>  " "" date "${latest}")
    execute_process(COMMAND date -u -d "${date}" +%s
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR epoch STREQUAL "")
      message(FATAL_ERROR "cannot read the date of the changelog's latest entry: '${date}'")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
