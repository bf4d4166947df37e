# Each folder of src/ below the shell is a library of its own that links only the layers under it:
#   base -> platform -> rules -> db -> records -> staffing, location_schedule, exports, backups -> lib
# A layer's headers are reachable only through a folder of the build tree that holds a link to
# that one layer, and a target gets the folders of the layers it links. So an include that points
# up (records including a staffing header, say) does not build.

# qv_layer_root(<name> <variable>): the folder through which the headers of src/<name>/ are
# reached as "<name>/...".
function(qv_layer_root name variable)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  set(${variable} ${root} PARENT_SCOPE)
endfunction()

# qv_layer(<name> [LINKS <targets>...]): the library quorvale_<name> from every source under
# src/<name>/ (an interface library while the folder has none).
function(qv_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "LINKS")
  qv_layer_root(${name} root)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(quorvale_${name} STATIC ${sources})
    set_target_properties(quorvale_${name} PROPERTIES UNITY_BUILD ${QV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
    target_include_directories(quorvale_${name} PUBLIC ${root})
    target_link_libraries(quorvale_${name} PUBLIC ${ARG_LINKS})
  else()
    add_library(quorvale_${name} INTERFACE)
    target_include_directories(quorvale_${name} INTERFACE ${root})
    target_link_libraries(quorvale_${name} INTERFACE ${ARG_LINKS})
  endif()
endfunction()

qv_layer(base LINKS nlohmann_json::nlohmann_json ICU::uc)
target_compile_definitions(quorvale_base PUBLIC QV_PROGRAM_VERSION="${PROJECT_VERSION}")
qv_layer(platform LINKS quorvale_base Threads::Threads)
qv_layer(rules LINKS quorvale_platform absl::time absl::civil_time absl::time_zone)
qv_layer(db LINKS quorvale_rules SQLite::SQLite3)
# The scheduling records with their rules and operations, on the SQLite infrastructure of db.
qv_layer(records LINKS quorvale_db)
# The subsystems: the week document carries the staffing requirements, so location_schedule
# stands on staffing; exports build on both.
qv_layer(staffing LINKS quorvale_records OpenSSL::Crypto)
qv_layer(location_schedule LINKS quorvale_staffing)
qv_layer(exports LINKS quorvale_location_schedule)
# The validation of a backup checks staffing requirements, catalogue references and published
# snapshots the way the subsystems that own them read them.
qv_layer(backups LINKS quorvale_location_schedule OpenSSL::Crypto)
qv_layer(lib LINKS quorvale_staffing quorvale_location_schedule quorvale_exports quorvale_backups)
