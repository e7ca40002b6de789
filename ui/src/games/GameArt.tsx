import { useState } from 'preact/hooks';
import { gameImageUrl, type ImageKind } from '../api';
import { initials, tintOf } from './library';
import './art.css';

interface Props {
  name: string;
  appid: number | null;
  // Tried in order; the tile shows when none of them loads.
  kinds: readonly ImageKind[];
  // A picture the program sent with the game itself, tried before the
  // Steam kinds (see cover.ts).
  cover?: string | null;
  class?: string;
}

// A game's artwork from the program's /img route. Offline, the route
// redirects to a CDN that cannot be reached, so every failure falls through
// to the next kind and finally to a tile with the game's initials: the user
// never sees a broken image.
export function GameArt(props: Props) {
  // A new appid (a launcher game matched to Steam by a rescan) starts over.
  return <Art key={`${props.appid}:${props.cover}:${props.kinds.join()}`} {...props} />;
}

function Art({ name, appid, kinds, cover, class: className }: Props) {
  const [step, setStep] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const sources = [...(cover ? [cover] : []), ...(appid === null ? [] : kinds.map((k) => gameImageUrl(appid, k)))];
  const src = sources[step];
  const kind = src;

  return (
    <div
      class={['art', !kind && 'art--placeholder', className].filter(Boolean).join(' ')}
      data-art={kind ? (loaded ? 'image' : 'loading') : 'placeholder'}
    >
      <div class="art__tile" style={{ '--tint': `var(--tile-${tintOf(name)})` }} aria-hidden="true">
        <span class="art__initials">{initials(name)}</span>
      </div>
      {kind && (
        // The tile stays underneath until the picture has loaded, so a slow
        // image never shows as an empty hole. The handlers come before src so
        // that they are in place however early the browser gives up.
        <img
          key={kind}
          onError={() => {
            setLoaded(false);
            setStep((current) => current + 1);
          }}
          onLoad={() => setLoaded(true)}
          class={loaded ? 'art__img art__img--loaded' : 'art__img'}
          src={src}
          alt=""
          loading="lazy"
          decoding="async"
          draggable={false}
        />
      )}
    </div>
  );
}
