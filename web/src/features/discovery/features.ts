import type { Feature, PageLink } from './FeaturePage';

export const START_ROOM: PageLink = { label: 'Start a room', to: '/rooms/create' };
const START_WATCH_ROOM: PageLink = { label: 'Start a video room', to: '/rooms/create?type=watch' };
export const EXPLORE: PageLink = { label: 'Explore rooms', to: '/rooms/explore' };
const EXPLORE_WATCH: PageLink = { label: 'Explore video rooms', to: '/rooms/explore?type=watch' };

const PAGES = {
  listening: { label: 'Listening together', to: '/discovery/listening' },
  watching: { label: 'Watching together', to: '/discovery/watching' },
  queue: { label: 'The shared queue', to: '/discovery/queue' },
  videos: { label: 'The video queue', to: '/discovery/videos' },
  rooms: { label: 'Music rooms', to: '/discovery/rooms' },
  cinema: { label: 'Cinema and party mode', to: '/discovery/cinema' },
  apps: { label: 'Apps and devices', to: '/discovery/apps' },
  faq: { label: 'Questions and answers', to: '/faq' },
} as const satisfies Record<string, PageLink>;

export const related = (...keys: (keyof typeof PAGES)[]): PageLink[] => keys.map((key) => PAGES[key]);

export const listening: Feature = {
  page: 'listening',
  title: 'Listening together',
  heading: 'Listen together, in sync',
  lead: 'A Quib room plays the same song for everyone in it at the same moment. Share the room’s link, and whoever opens it hears what you hear.',
  actions: [START_ROOM, EXPLORE],
  sections: [
    {
      title: 'One room, one song, everyone at the same spot',
      paragraphs: [
        'Every room keeps one playback for all of its listeners. When someone joins, their player starts where the room is, not at the beginning of the song, and it stays aligned while the room plays on.',
        'Songs come from YouTube and SoundCloud. Anyone allowed to add can put a song in the queue, and the room plays it when its turn comes.',
      ],
    },
    {
      title: 'Server mode or host mode',
      paragraphs: [
        'In server mode Quib keeps songs playing for everyone, around the clock: the room plays even when nobody in particular is leading it. A listener can pause their own player and come back to the live position whenever they like.',
        'In host mode the host’s player leads, and the host and the room’s admins decide skips. It suits a DJ set or a listening session that one person guides.',
      ],
    },
    {
      title: 'Talk while you listen',
      paragraphs: [
        'Each room has its own chat and a list of the people in it, so a room feels like a place and not just a playlist.',
      ],
    },
    {
      title: 'Keep listening while you work',
      paragraphs: [
        'On the desktop, a room keeps playing when you move on to another page or minimise the window. A floating mini-player, the tray icon and your keyboard’s media keys let you pause, skip and see what plays without going back to the room.',
      ],
    },
  ],
  related: related('queue', 'rooms', 'watching', 'apps', 'faq'),
};

export const watching: Feature = {
  page: 'watching',
  title: 'Watching together',
  heading: 'Watch videos together',
  lead: 'A video room plays YouTube videos in sync for everyone who joins it, wherever they are. Pick the videos together, react in the chat, and see the same scene at the same time.',
  actions: [START_WATCH_ROOM, EXPLORE_WATCH],
  sections: [
    {
      title: 'The same frame for everyone',
      paragraphs: [
        'A video room keeps one playback for all of its viewers. Someone who joins late lands at the room’s current position, and the players keep following the room as it goes on.',
      ],
    },
    {
      title: 'A queue the room builds together',
      paragraphs: [
        'Anyone allowed to add puts videos in the room’s queue. Votes decide what is worth watching next, and a room can let its viewers vote to skip.',
      ],
    },
    {
      title: 'Made for a big screen',
      paragraphs: [
        'Cinema mode shows the video full screen with a QR code that takes others straight into the room. From the desktop app you can also cast the room to a Chromecast on your network.',
      ],
    },
  ],
  related: related('videos', 'cinema', 'listening', 'apps', 'faq'),
};

export const queue: Feature = {
  page: 'queue',
  title: 'Shared queue',
  heading: 'A shared music queue',
  lead: 'Everyone in a room adds to one queue. Votes push the favourites up, skips can be put to a vote, and the room’s admins decide how open it is.',
  actions: [START_ROOM, EXPLORE],
  sections: [
    {
      title: 'Add from YouTube and SoundCloud',
      paragraphs: [
        'Search for a song, paste a link, or bring in a whole playlist when the room allows playlist imports. What you add joins the same queue everyone else sees.',
      ],
    },
    {
      title: 'Votes and skips',
      paragraphs: [
        'Listeners vote for the songs they want to hear, and the queue follows the votes. Each room chooses how skipping works:',
      ],
      points: [
        'Vote to skip: the room skips a song once enough listeners ask for it.',
        'Only admins can skip: skipping is left to the people who run the room.',
        'In host mode the host and the admins decide skips.',
      ],
    },
    {
      title: 'Rules for the queue',
      paragraphs: ['A room’s settings shape its queue:'],
      points: [
        'Remove after playing, so every song plays once.',
        'Allow duplicates, or keep each song in the queue only once.',
        'Only admins can add, for a room with an admin password.',
        'Playlist import, to add a whole playlist at once.',
      ],
    },
    {
      id: 'party-requests',
      title: 'Song requests at a party',
      paragraphs: [
        'Put the room on a TV or a projector in party mode: the player fills the screen with a QR code next to the queue. Guests scan it with their phones, join the room and add their requests, and the queue plays them in turn.',
      ],
    },
  ],
  related: related('listening', 'rooms', 'cinema', 'videos', 'faq'),
};

export const videos: Feature = {
  page: 'videos',
  title: 'Video queue',
  heading: 'A video queue for everyone in the room',
  lead: 'A video room keeps one queue of YouTube videos that all its viewers add to and vote on, so nobody has to hold the remote.',
  actions: [START_WATCH_ROOM, EXPLORE_WATCH],
  sections: [
    {
      title: 'Everyone adds, the room decides',
      paragraphs: [
        'Search YouTube or paste a link to add a video. Viewers vote for what they want next, and a room can let them vote to skip a video that is not working for the room.',
      ],
    },
    {
      title: 'Keep it tidy',
      paragraphs: [
        'Admins choose whether videos leave the queue once they have played, whether the same video may be queued twice, and whether only admins may add.',
      ],
    },
    {
      title: 'Round the clock, or led by a host',
      paragraphs: [
        'In server mode Quib keeps videos playing for everyone, around the clock. In host mode the host’s player leads and the host and admins decide skips.',
      ],
    },
  ],
  related: related('watching', 'cinema', 'queue', 'apps', 'faq'),
};

export const rooms: Feature = {
  page: 'rooms',
  title: 'Music rooms',
  heading: 'Music rooms for your friends, your team or the whole world',
  lead: 'A room is a place with its own name, queue, chat and rules. Make one in a few seconds, share its link, and come back to it whenever you like.',
  actions: [START_ROOM, EXPLORE],
  sections: [
    {
      title: 'Start in seconds',
      paragraphs: [
        'Pick a name, or let Quib suggest one, and the room is yours. Or describe the playlist you want and have Quib build a room around it.',
      ],
    },
    {
      title: 'Private or public',
      paragraphs: [
        'A room is open to whoever has its link. Set an admin password to claim it, and you can list it in Discover so anyone can find it. Admin sessions are remembered on your device until the room’s password changes.',
      ],
    },
    {
      title: 'Your library of rooms',
      paragraphs: [
        'The rooms you join appear under Recent Rooms, the ones you mark with the heart under Favourite Rooms, and the rooms you run under My Rooms. In the desktop app you can preview a room from the library before you join it.',
      ],
    },
    {
      title: 'Share it your way',
      paragraphs: [
        'Every room has a share link, a QR code and an embed, so you can send it to a friend, show it on a screen or put it on your own page.',
      ],
    },
  ],
  related: related('listening', 'queue', 'cinema', 'apps', 'faq'),
};

export const cinema: Feature = {
  page: 'cinema',
  title: 'Cinema',
  heading: 'Cinema mode and party mode',
  lead: 'Put a room on the big screen. Cinema mode shows a video room’s video full screen; party mode does the same for a music room’s player. Both show a QR code so everyone in the room can join from their phone.',
  actions: [START_WATCH_ROOM, START_ROOM, EXPLORE_WATCH],
  sections: [
    {
      title: 'Made for TVs and projectors',
      paragraphs: [
        'Open a room’s present view and the player takes the whole screen, with the room’s name, its queue and a code to join. In the desktop app the window fills the screen while the view is open, and Escape takes you back.',
      ],
    },
    {
      title: 'Everyone brings their own picks',
      paragraphs: [
        'Guests scan the QR code, join the room and add to its queue from their own phones. The room plays their picks in turn, and votes decide what comes next.',
      ],
    },
    {
      id: 'cast',
      title: 'Cast to a TV',
      paragraphs: [
        'The desktop app can cast a room to a Chromecast on your network. The TV joins the room by itself and plays it from Quib, while you keep controlling the room from your computer.',
      ],
    },
    {
      title: 'A phone as the remote',
      paragraphs: [
        'Pair your phone with the desktop app to play, pause, skip, switch rooms and turn the party view on and off from across the room, while the music keeps playing on the computer.',
      ],
    },
  ],
  related: related('watching', 'videos', 'queue', 'apps', 'faq'),
};
