/** The words a room's type puts into labels: a WATCH room speaks of videos and cinema, any other of
 *  songs and parties. */
export const partyLabel = (roomType: string) => (roomType === 'WATCH' ? 'Cinema mode' : 'Party mode');
export const addLabel = (roomType: string) => (roomType === 'WATCH' ? 'Add video' : 'Add song');
