import type { PageLink } from './FeaturePage';

export interface Question {
  id: string;
  question: string;
  answer: readonly string[];
  links?: readonly PageLink[];
}

export interface QuestionGroup {
  title: string;
  questions: readonly Question[];
}

export const FAQ: readonly QuestionGroup[] = [
  {
    title: 'Rooms',
    questions: [
      {
        id: 'what-is-quib',
        question: 'What is Quib?',
        answer: [
          'Quib is shared music and video rooms. People join a room, add songs or videos from YouTube and SoundCloud to one shared queue, vote, skip by vote, chat, and listen or watch in sync.',
        ],
        links: [
          { label: 'Listening together', to: '/discovery/listening' },
          { label: 'Watching together', to: '/discovery/watching' },
        ],
      },
      {
        id: 'start-a-room',
        question: 'How do I start a room?',
        answer: [
          'Choose “Start a room”, give it a name (or let Quib suggest one) and pick whether it is a music room or a video room. You can also describe the playlist you want and let Quib build the room for you.',
        ],
        links: [
          { label: 'Start a room', to: '/rooms/create' },
          { label: 'Start with AI', to: '/rooms/create?ai=1' },
        ],
      },
      {
        id: 'join-a-room',
        question: 'How do I join a room?',
        answer: [
          'Open the room’s link, or type its name on the home page and choose “Join room”. Public rooms are listed in Discover and can be searched.',
        ],
        links: [
          { label: 'Join by name', to: '/' },
          { label: 'Explore rooms', to: '/rooms/explore' },
        ],
      },
      {
        id: 'music-and-video-rooms',
        question: 'What is the difference between a music room and a video room?',
        answer: [
          'A music room plays songs from YouTube and SoundCloud; a video room plays YouTube videos and is made for watching together. Both have a shared queue, votes, chat and the same room settings.',
        ],
      },
      {
        id: 'server-and-host-mode',
        question: 'What are server mode and host mode?',
        answer: [
          'In server mode Quib keeps the room playing for everyone, around the clock, and each listener may pause their own player and come back to the live position. In host mode the host’s player leads, and the host and the room’s admins decide skips.',
        ],
      },
      {
        id: 'public-rooms',
        question: 'How do I make my room public?',
        answer: [
          'Set an admin password first: it claims the room, and anyone with it can manage the room. Then switch on “Public room” in the room’s settings to list it in Discover. A room flagged for its name or content cannot be public.',
        ],
      },
      {
        id: 'admin-password',
        question: 'Do I need to sign in as admin every time?',
        answer: [
          'No. Admin sessions are remembered on your device until the room’s password changes. The rooms you run appear under My Rooms in your library.',
        ],
        links: [{ label: 'My Rooms', to: '/library?tab=mine' }],
      },
    ],
  },
  {
    title: 'The queue',
    questions: [
      {
        id: 'votes',
        question: 'How does voting work?',
        answer: [
          'Vote for a song or video in the queue, and the queue is reordered by the votes. In a room that does not allow duplicates, adding something that is already queued counts as a vote for it.',
        ],
        links: [{ label: 'The shared queue', to: '/discovery/queue' }],
      },
      {
        id: 'skips',
        question: 'Who can skip a song?',
        answer: [
          'That is up to the room. With “Vote to skip” on, a song is skipped once enough listeners ask for it; with “Only admins can skip”, only admins skip. In host mode the host and the admins decide.',
        ],
      },
      {
        id: 'playlists',
        question: 'Can I add a whole playlist?',
        answer: [
          'Yes, when the room has “Playlist import” on: paste the playlist’s link in the add panel. Private playlists may ask you to sign in with the provider first.',
        ],
      },
      {
        id: 'only-admins-add',
        question: 'Can I stop others from adding?',
        answer: [
          'A room with an admin password can switch on “Only admins can add”. Everyone can still listen, vote and chat.',
        ],
      },
    ],
  },
  {
    title: 'Desktop, phone and TV',
    questions: [
      {
        id: 'desktop-app',
        question: 'What does the desktop app add?',
        answer: [
          'A tray icon with a now-playing panel, media keys, a floating mini-player, casting to a Chromecast, your phone as a remote, start at login, and updates that install themselves.',
        ],
        links: [{ label: 'Apps and devices', to: '/discovery/apps' }],
      },
      {
        id: 'cast',
        question: 'Can I play a room on my TV?',
        answer: [
          'Yes. In the desktop app, open the room’s cast dialog and choose your Chromecast; it must be on the same network. The TV joins the room and plays it, and you keep controlling the room from your computer.',
        ],
        links: [{ label: 'TVs and Chromecast', to: '/discovery/apps#tv-and-cast' }],
      },
      {
        id: 'remote',
        question: 'How do I use my phone as a remote?',
        answer: [
          'In the desktop app’s settings, open “Remote Control”, turn on “Allow remote control” and scan the code with your phone’s camera. Each code works once; pairing a new phone replaces the one connected before.',
        ],
      },
      {
        id: 'party-mode',
        question: 'What are party mode and cinema mode?',
        answer: [
          'They show a room full screen with a QR code, for TVs and projectors: party mode for a music room’s player, cinema mode for a video room’s video. Guests scan the code to join and add to the queue.',
        ],
        links: [{ label: 'Cinema and party mode', to: '/discovery/cinema' }],
      },
      {
        id: 'embed',
        question: 'Can I put a room on my own website?',
        answer: [
          'Yes. The room’s share panel gives you a QR code and an embed code, with options to show the player and the queue and to allow skipping and voting.',
        ],
      },
    ],
  },
];
