import { useEffect, useState } from 'preact/hooks';
import { api, type Connection } from '../api';

export function useConnection(): Connection {
  const [connection, setConnection] = useState(api.connection);
  useEffect(() => {
    // The state may have moved between the first render and this effect.
    setConnection(api.connection);
    return api.subscribe((next) => setConnection(next));
  }, []);
  return connection;
}
