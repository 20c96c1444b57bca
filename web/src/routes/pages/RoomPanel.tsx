/** A panel of the room view ("add", "settings", "share", …). */
export default function RoomPanel({ panel }: { panel: string }) {
  return <section data-room-panel={panel} aria-label={panel} />;
}
