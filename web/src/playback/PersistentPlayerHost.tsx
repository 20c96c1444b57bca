/** Where the room's players live across route changes; the players themselves come with playback. */
export function PersistentPlayerHost() {
  return <div id="persistent-player-host" hidden />;
}
