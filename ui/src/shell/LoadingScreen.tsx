import { BrandMark, Wordmark } from '@/kit';

export function LoadingScreen() {
  return (
    <div className="shell-loading">
      <div className="shell-brand">
        <BrandMark width={24} height={24} />
        <Wordmark />
      </div>
      <p className="shell-loading-text" role="status">
        Loading…
      </p>
    </div>
  );
}
