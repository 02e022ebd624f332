#pragma once

// How many times operator new has run in this process so far. Linking
// CountingAllocator.cpp replaces the global operator new and delete.
long HeapAllocations();
