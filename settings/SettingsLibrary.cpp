namespace zk {
int SettingsLibraryVersion() { return 1; }
}  // namespace zk
