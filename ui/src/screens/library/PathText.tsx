import { Fragment } from 'preact';

// A Windows path that wraps after its separators rather than inside a
// folder's name; the text itself, and so what a copy gives, is unchanged.
export function PathText({ path, class: className = 'path' }: { path: string; class?: string }) {
  const parts = path.split('\\');
  return (
    <code class={className}>
      {parts.map((part, index) => (
        <Fragment key={index}>
          {part}
          {index < parts.length - 1 && '\\'}
          {index < parts.length - 1 && <wbr />}
        </Fragment>
      ))}
    </code>
  );
}
