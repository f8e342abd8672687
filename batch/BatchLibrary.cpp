// The batch runs live here; this unit keeps the library linkable until they do.
namespace zk {
int BatchLibraryVersion() { return 1; }
}  // namespace zk
