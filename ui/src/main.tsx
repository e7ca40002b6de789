import { render } from 'preact';
import { api } from './api';
import { App } from './app/App';

api.start();
render(<App />, document.getElementById('app')!);
