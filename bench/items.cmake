# The game features around items. The trade has no speed goal (its records are a few setters each);
# the benchmarks of the items room land here with the features that have one.
