/** The frame's line icons, drawn on a 16-unit grid. */
export const ICONS = {
  back: 'M10 3.5 5.5 8l4.5 4.5',
  forward: 'M6 3.5 10.5 8 6 12.5',
  discover: 'M8 1.8a6.2 6.2 0 1 0 0 12.4A6.2 6.2 0 0 0 8 1.8zM10.5 5.5 9 9 5.5 10.5 7 7z',
  recent: 'M8 1.8a6.2 6.2 0 1 0 0 12.4A6.2 6.2 0 0 0 8 1.8zM8 4.5V8l2.5 1.5',
  favourite: 'M8 2.2l1.8 3.7 4 .6-2.9 2.8.7 4L8 11.4l-3.6 1.9.7-4L2.2 6.5l4-.6z',
  mine: 'M8 8.2a2.8 2.8 0 1 0 0-5.6 2.8 2.8 0 0 0 0 5.6zM2.8 14c.6-2.6 2.7-4 5.2-4s4.6 1.4 5.2 4',
  plus: 'M8 3v10M3 8h10',
  settings:
    'M8 5.6a2.4 2.4 0 1 0 0 4.8 2.4 2.4 0 0 0 0-4.8zM8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4',
  share: 'M8 10V2.5M5 5.3 8 2.3l3 3M3.5 8.5v5h9v-5',
  more: 'M3.5 8h.01M8 8h.01M12.5 8h.01',
  search: 'M7 2.5a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM10.3 10.3 13.5 13.5',
  play: 'M5 3.5v9l7-4.5z',
  pause: 'M5.5 3.5v9M10.5 3.5v9',
  next: 'M4 3.5v9l6-4.5zM12 3.5v9',
  volume: 'M2.5 6h2.5l3-2.5v9L5 10H2.5zM10.5 5.5a3.5 3.5 0 0 1 0 5M12.3 3.8a6 6 0 0 1 0 8.4',
  mute: 'M2.5 6h2.5l3-2.5v9L5 10H2.5zM10.5 6l3.5 4M14 6l-3.5 4',
  popout: 'M9 2.5h4.5V7M13.5 2.5 8 8M11.5 9.5v4h-9v-9h4',
  queue: 'M2.5 4h8M2.5 8h8M2.5 12h5M12.5 9v4.5M10.5 11.5h4',
  chat: 'M2.5 3.5h11v7.5H7l-3 2.5V11H2.5z',
  people:
    'M6 7.5a2.3 2.3 0 1 0 0-4.6 2.3 2.3 0 0 0 0 4.6zM1.8 13c.5-2.2 2.1-3.4 4.2-3.4s3.7 1.2 4.2 3.4M10.5 3a2.2 2.2 0 0 1 0 4.3M12 9.8c1.2.5 2 1.6 2.2 3.2',
  resync: 'M13 8a5 5 0 1 1-1.5-3.6M13 2.5v3h-3',
  close: 'M4 4l8 8M12 4l-8 8',
  external: 'M9.5 2.5h4v4M13.5 2.5 7.5 8.5M11.5 9.5v4h-9v-9h4',
  party: 'M2.5 5.5v-3h3M10.5 2.5h3v3M13.5 10.5v3h-3M5.5 13.5h-3v-3',
  exit: 'M5.5 2.5v3h-3M13.5 5.5h-3v-3M10.5 13.5v-3h3M2.5 10.5h3v3',
  music: 'M6 12V3.5l7-1.5v8.5M6 12a2 2 0 1 1-4 0 2 2 0 0 1 4 0zM13 10.5a2 2 0 1 1-4 0 2 2 0 0 1 4 0z',
  video: 'M2 4h8.5v8H2zM10.5 7l3.5-2v6l-3.5-2',
  voteUp: 'M8 3v10M3.5 7.5 8 3l4.5 4.5',
  cast: 'M2 5V3.5h12v9H9.5M2 13.5h.01M2 11a2.5 2.5 0 0 1 2.5 2.5M2 8.5a5 5 0 0 1 5 5',
  backToApp: 'M6.5 4.5 3 8l3.5 3.5M3 8h7.5a2.5 2.5 0 0 0 2.5-2.5V3',
} as const;

export function Icon({
  name,
  size = 16,
  filled = false,
}: {
  name: keyof typeof ICONS;
  size?: number;
  filled?: boolean;
}) {
  return (
    <svg
      viewBox="0 0 16 16"
      width={size}
      height={size}
      aria-hidden="true"
      fill={filled ? 'currentColor' : 'none'}
      stroke="currentColor"
      stroke-width="1.4"
      stroke-linecap="round"
      stroke-linejoin="round"
    >
      <path d={ICONS[name]} />
    </svg>
  );
}
