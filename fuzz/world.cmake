# The world's readers of outside input: property files with the property list and reserve file,
# environment sets (.msenv), a terrain cell's raw files with its texture set, loaded into a cell
# on the recording Direct3D fake (a few hundred inputs: each builds a whole cell with its textures and
# buffers), and a cell's two area files loaded into an area over properties of every kind.
nerim_fuzz(property_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_file_fuzz.cpp
  DEPS nerim::world nerim::test_upcalls SEEDS seeds/property_file.cpp SEED_DEPS nerim::test_writers)
# Its file-local names meet those of property_file_fuzz: a unity group of its own.
nerim_fuzz(environment_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/environment_fuzz.cpp
  DEPS nerim::world nerim::test_upcalls SEEDS seeds/environment.cpp SEED_DEPS nerim::test_writers
  UNITY_GROUP environment_fuzz)
nerim_fuzz(terrain_cell_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/terrain_cell_fuzz.cpp
  DEPS nerim::world nerim::test_d3d9_fake nerim::test_writers nerim::test_upcalls
  SEEDS seeds/terrain_cell.cpp SEED_DEPS nerim::test_writers RUNS 400)
target_include_directories(terrain_cell_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/seeds)
nerim_fuzz(area_file_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/area_file_fuzz.cpp
  DEPS nerim::world nerim::test_d3d9_fake nerim::test_writers nerim::test_upcalls
  SEEDS seeds/area_file.cpp SEED_DEPS nerim::test_writers RUNS 2000)
# An outdoor map's text files ("MapProperty.txt", "Setting.txt", a cell's "AreaProperty.txt") over a
# one-cell map, loaded and walked on the recording Direct3D fake.
nerim_fuzz(outdoor_map_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/outdoor_map_fuzz.cpp
  DEPS nerim::world nerim::test_d3d9_fake nerim::test_writers nerim::test_upcalls
  SEEDS seeds/outdoor_map.cpp SEED_DEPS nerim::test_writers RUNS 300)
target_include_directories(outdoor_map_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR}/seeds)
# The atlas "AtlasInfo.txt" read into the map manager's list of maps.
nerim_fuzz(atlas_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/atlas_fuzz.cpp
  DEPS nerim::world nerim::test_upcalls SEEDS seeds/atlas.cpp SEED_DEPS nerim::test_writers)
