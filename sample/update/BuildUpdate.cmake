# The sample's content update, as the local content server serves it: the package's shipped content with the
# script bundle packed again from the sample's scripts plus a module naming the update's version, a file
# above 5 MiB (group 2) and a file of group 3. Run with cmake -P and
#   -DSCRIPTS=<sample scripts> -DSHIPPED=<package's streaming assetbundles> -DVERSION=<update version>
#   -DRULES=<update rules> -DWORK=<work folder> -DSERVED=<served folder> -DQVPACK=... -DQVVERSION=...
# The served folder gets the files under their MD5, the remote list and the speed-check file; beside it,
# "list.md5" (the list's MD5, which the version record names) and "version".
file(REMOVE_RECURSE ${WORK} ${SERVED})
set(tree ${WORK}/tree)
file(MAKE_DIRECTORY ${tree} ${SERVED})

# The scripts as shipped, and the module the updated road logs its content version from.
file(COPY ${SCRIPTS}/ DESTINATION ${WORK}/scripts)
file(WRITE ${WORK}/scripts/Assets/artsres/luabytes/app/init/samplecontent.lua.bytes
"-- Only in the sample's content update: which content version the scripts came from.
return {vsn = '${VERSION}'}
")
execute_process(COMMAND ${QVPACK} ${WORK}/scripts ${tree}/assets-artsres-luabytes@1_assets_all.bundle
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvpack failed on the update's scripts")
endif()

# Everything else the package ships, unchanged: the update's list names the whole content.
file(GLOB shipped RELATIVE ${SHIPPED} ${SHIPPED}/*)
foreach(name IN LISTS shipped)
  if(NOT name STREQUAL "assets-artsres-luabytes@1_assets_all.bundle" AND NOT name STREQUAL "AssetBundle.json")
    file(COPY ${SHIPPED}/${name} DESTINATION ${tree})
  endif()
endforeach()

# A large file of the first pack (5.5 MiB, ranges and progress lines), and a late one of group 3.
string(REPEAT "sample update bulk data 0123456789abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ!\n" 64 block)
string(REPEAT "${block}" 1024 large)  # 64 x 88 x 1024 bytes
file(WRITE ${tree}/bulk.bytes "${large}")
file(MAKE_DIRECTORY ${tree}/later)
file(WRITE ${tree}/later/extra.bytes "A file of the third download group, fetched after the first pack.\n")

execute_process(COMMAND ${QVVERSION} build ${tree} ${SERVED} --version ${VERSION} --date 2026-01-01T00:00:00Z
                        --rules ${RULES}
                OUTPUT_VARIABLE md5 RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvversion build failed on the update")
endif()
file(WRITE ${SERVED}/../list.md5 "${md5}\n")
file(WRITE ${SERVED}/../version "${VERSION}\n")
string(REPEAT "speed check " 853 speed)  # about 10 kB
file(WRITE ${SERVED}/speed_check.bin "${speed}")
