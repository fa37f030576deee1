import { Link } from 'react-router-dom';

function Placeholder({ message }: { message: string }) {
  return (
    <div className="shell-placeholder">
      <p>{message}</p>
      <Link to="/">Back to Home</Link>
    </div>
  );
}

/** Shown on a path of the route table whose screen has not been built yet. */
export function NotAvailableScreen() {
  return <Placeholder message="This page is not available yet." />;
}

/** Shown on a path that matches no route. */
export function NotFoundScreen() {
  return <Placeholder message="Page not found." />;
}
