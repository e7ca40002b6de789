import { render } from 'preact';
import { api } from './api';
import { App } from './app/App';

// Inside another page's frame the program does nothing: the page holds the token, and a
// decoy laid over it could make the user click the program's own buttons. The server
// refuses to be framed as well; this covers a copy served from elsewhere.
if (window.top === window.self) {
  api.start();
  render(<App />, document.getElementById('app')!);
}
